import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvinet

// The message dialog's view; everything it shows comes from its
// PopupDialogState.
Item {
    id: root
    property PopupDialogState dialogState
    // Width the surrounding window allows (standard insets already taken off).
    property real availableWidth: 340
    property real availableHeight: 600
    property bool tablet: dialogState ? dialogState.tablet : false
    readonly property bool transparentSurface: dialogState && dialogState.headerIsProgress
    readonly property color paragraphColor: transparentSurface ? "white" : "black"
    readonly property color titleColor: dialogState ? dialogState.shownTitleColor : AppTheme.primaryColor

    Material.theme: Material.Light
    // The root view sets the brand's (possibly white) foreground; on this
    // white surface stock controls take the light theme's dark text again.
    Material.foreground: "#DD000000"
    implicitWidth: tablet ? Math.min(400, availableWidth) : availableWidth
    implicitHeight: Math.min(scroller.implicitHeight, availableHeight)
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        objectName: "popupScrim"
        anchors.fill: parent
        visible: color.a > 0
        radius: AppTheme.dialogRadius
        color: root.dialogState ? root.dialogState.scrimColor : "transparent"
    }
    Rectangle {
        anchors.fill: parent
        radius: AppTheme.dialogRadius
        color: root.transparentSurface ? "transparent" : "white"
    }
    // Taps on the dialog itself never reach the barrier behind it.
    MouseArea {
        anchors.fill: parent
    }

    ArrowScrollView {
        id: scroller
        anchors.fill: parent
        padding: 20
        Loader {
            width: parent.width
            active: root.dialogState && !root.dialogState.customContent
            sourceComponent: standardContent
        }
        Loader {
            objectName: "customContent"
            width: parent.width
            active: root.dialogState && !!root.dialogState.customContent
            sourceComponent: active ? root.dialogState.customContent : null
        }
    }

    AbstractButton {
        objectName: "popup_close_button"
        visible: root.dialogState && root.dialogState.closeButton
        anchors.top: parent.top
        anchors.right: parent.right
        width: 50
        height: 50
        padding: 10
        contentItem: Glyph { name: "close"; size: 30; color: "black" }
        background: Rectangle { radius: width / 2; color: "black"; opacity: parent.down ? 0.12 : (parent.hovered ? 0.06 : 0) }
        hoverEnabled: true
        onClicked: root.dialogState.closeWithoutValue()
    }

    Component {
        id: standardContent
        Column {
            width: parent ? parent.width : 0
            spacing: 0

            Item { width: 1; height: 10; visible: headerLoader.active }
            Loader {
                id: headerLoader
                anchors.horizontalCenter: parent.horizontalCenter
                active: !!root.dialogState.header || root.dialogState.headerView !== "" || root.dialogState.headerIsProgress
                sourceComponent: root.dialogState.headerIsProgress ? spinner : (root.dialogState.header ? root.dialogState.header : namedHeader)
            }
            Item { width: 1; height: 30; visible: headerLoader.active }

            Text {
                objectName: "popupTitle"
                visible: root.dialogState.title !== ""
                width: parent.width
                text: root.dialogState.title
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 26
                font.bold: true
                color: root.titleColor
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }

            Column {
                objectName: "popupParagraphs"
                visible: root.dialogState.paragraphs.length > 0
                width: parent.width
                topPadding: 10
                Repeater {
                    model: root.dialogState.paragraphs
                    delegate: Column {
                        required property var modelData
                        required property int index
                        width: parent.width
                        HtmlText {
                            visible: modelData.html
                            width: parent.width
                            html: modelData.html ? modelData.text : ""
                            bodyStyle: ({ "font-size": "16px", "line-height": "1.38", "margin": "0", "color": root.paragraphColor.toString() })
                        }
                        Text {
                            visible: !modelData.html
                            width: parent.width
                            text: modelData.html ? "" : modelData.text
                            textFormat: Text.PlainText
                            font.family: AppTheme.fontFamily
                            font.pixelSize: 16
                            lineHeight: 1.2
                            color: root.paragraphColor
                            // White on whatever lies under the busy overlay:
                            // a dark outline keeps it legible over bright controls.
                            style: root.transparentSurface ? Text.Outline : Text.Normal
                            styleColor: "#CC000000"
                            wrapMode: Text.Wrap
                            horizontalAlignment: root.dialogState.paragraphAlignment === Qt.AlignHCenter ? Text.AlignHCenter : (root.dialogState.paragraphAlignment === Qt.AlignRight ? Text.AlignRight : Text.AlignLeft)
                        }
                        Item {
                            objectName: "paragraphSeparator"
                            visible: index < root.dialogState.paragraphs.length - 1
                            width: parent.width
                            height: 40
                            Rectangle { anchors.centerIn: parent; width: parent.width; height: 2; color: AppTheme.primaryColor }
                        }
                    }
                }
            }

            Item { width: 1; height: 20; visible: dismissButton.visible }
            AppButton {
                id: dismissButton
                objectName: "popup_dismiss_button"
                visible: !root.dialogState.hideDismiss
                anchors.horizontalCenter: parent.horizontalCenter
                width: root.dialogState.fullWidthDismiss ? parent.width : Math.min(parent.width, implicitWidth)
                kind: "primary"
                labelSize: 20
                text: root.dialogState.dismissLabel
                onClicked: root.dialogState.dismiss()
            }

            Item {
                objectName: "popupCheckboxRow"
                visible: root.dialogState.hasCheckbox
                width: parent.width
                height: visible ? checkRow.implicitHeight + 20 : 0
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.dialogState.toggleCheckbox()
                }
                Row {
                    id: checkRow
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width)
                    CheckBox {
                        id: checkbox
                        checked: root.dialogState.checkboxValue === true
                        onToggled: root.dialogState.checkboxReported(checked)
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, checkRow.parent.width - checkbox.width)
                        text: root.dialogState.checkboxLabel
                        textFormat: Text.PlainText
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 14
                        color: "black"
                        wrapMode: Text.Wrap
                    }
                }
            }

            Item { width: 1; height: 20; visible: actionLoader.active }
            Loader {
                id: actionLoader
                width: parent.width
                active: !!root.dialogState.action
                sourceComponent: root.dialogState.action ? root.dialogState.action : null
            }
        }
    }

    Component {
        id: namedHeader
        Loader { source: root.dialogState && root.dialogState.headerView !== "" ? root.dialogState.headerView + ".qml" : "" }
    }

    Component {
        id: spinner
        ProgressRing { size: 56; strokeWidth: 4; color: "white" }
    }
}
