import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvinet

// The confirm-or-cancel dialog's view; what it shows comes from its
// AppDialogState.
Item {
    id: root
    property AppDialogState dialogState
    property real availableWidth: 340
    property real availableHeight: 600
    readonly property bool transparentSurface: false

    Material.theme: Material.Light
    // The root view sets the brand's (possibly white) foreground; on this
    // white surface stock controls take the light theme's dark text again.
    Material.foreground: "#DD000000"
    implicitWidth: availableWidth
    implicitHeight: Math.min(scroller.implicitHeight, availableHeight)
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: "white"
    }
    // Taps on the dialog itself never reach the barrier behind it.
    MouseArea {
        anchors.fill: parent
    }

    ArrowScrollView {
        id: scroller
        anchors.fill: parent
        padding: 20
        Column {
            width: parent.width
            Text {
                objectName: "dialogTitle"
                width: parent.width
                text: root.dialogState ? root.dialogState.title : ""
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 26
                font.bold: true
                color: AppTheme.primaryColor
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item {
                objectName: "contentGap"
                visible: root.dialogState && root.dialogState.hasContent
                width: 1
                height: 20
            }
            Repeater {
                model: root.dialogState ? root.dialogState.contentTexts : []
                delegate: Text {
                    required property string modelData
                    width: parent.width
                    text: modelData
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 16
                    font.bold: root.dialogState ? root.dialogState.contentEmphasis : false
                    horizontalAlignment: root.dialogState && root.dialogState.contentEmphasis ? Text.AlignHCenter : Text.AlignLeft
                    color: "black"
                    wrapMode: Text.Wrap
                    bottomPadding: 6
                }
            }
            Text {
                objectName: "dialogRichText"
                visible: text !== ""
                width: parent.width
                text: root.dialogState ? root.dialogState.contentRichText : ""
                textFormat: Text.StyledText
                font.family: AppTheme.fontFamily
                font.pixelSize: 16
                color: "black"
                wrapMode: Text.Wrap
                bottomPadding: 6
            }
            Loader {
                width: parent.width
                active: root.dialogState && root.dialogState.content !== null
                sourceComponent: root.dialogState ? root.dialogState.content : null
            }
            Item { width: 1; height: 20 }
            Flow {
                id: buttons
                width: parent.width
                spacing: 15
                layoutDirection: Qt.LeftToRight
                // Space between: the cancel button sits at the far end when
                // both fit on one line.
                readonly property bool oneLine: confirmButton.implicitWidth + (cancelButton.visible ? cancelButton.implicitWidth + spacing : 0) <= width
                Button {
                    id: confirmButton
                    objectName: "confirm_delete_button"
                    flat: true
                    text: root.dialogState ? root.dialogState.confirmLabel : ""
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 20
                    font.bold: true
                    font.capitalization: Font.MixedCase
                    Material.foreground: root.dialogState && root.dialogState.confirmColor.a > 0 ? root.dialogState.confirmColor : AppTheme.primaryColor
                    onClicked: root.dialogState.confirm()
                }
                Item {
                    visible: buttons.oneLine && cancelButton.visible
                    height: 1
                    width: Math.max(0, buttons.width - confirmButton.implicitWidth - cancelButton.implicitWidth - 2 * buttons.spacing)
                }
                Button {
                    id: cancelButton
                    objectName: "cancel_button"
                    visible: root.dialogState && root.dialogState.showCancel
                    flat: true
                    text: root.dialogState ? root.dialogState.cancelLabel : ""
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 20
                    font.bold: true
                    font.capitalization: Font.MixedCase
                    Material.foreground: "black"
                    onClicked: root.dialogState.cancel()
                }
            }
        }
    }
}
