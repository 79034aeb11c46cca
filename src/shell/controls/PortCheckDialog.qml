import QtQuick
import QtQuick.Controls
import Korvinet

// The port check's report: a bold title, the lines in a monospace font that
// can be selected, and a "Close" button. Light on dark in the main brand,
// dark on light in the sibling brand.
Rectangle {
    id: root
    property PortCheckDialogState dialogState
    property real availableWidth: 340
    property real availableHeight: 600
    readonly property color textColor: AppTheme.isSibling ? "#DD000000" : "#F2FFFFFF"

    implicitWidth: Math.min(360, availableWidth)
    implicitHeight: Math.min(column.implicitHeight + 40, availableHeight)
    width: implicitWidth
    height: implicitHeight
    radius: AppTheme.dialogRadius
    color: AppTheme.isSibling ? "white" : "#263238"

    // Taps on the dialog itself never reach the barrier behind it.
    MouseArea {
        anchors.fill: parent
    }

    Column {
        id: column
        x: 20
        y: 20
        width: parent.width - 40
        spacing: 16

        Text {
            objectName: "portCheckTitle"
            width: parent.width
            wrapMode: Text.Wrap
            text: root.dialogState ? root.dialogState.title : ""
            textFormat: Text.PlainText
            font.family: AppTheme.fontFamily
            font.pixelSize: 18
            font.bold: true
            color: root.textColor
        }
        TextEdit {
            objectName: "portCheckReport"
            width: parent.width
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            // Rich text only for its line height (1.4); the report is escaped.
            textFormat: TextEdit.RichText
            text: root.dialogState ? root.dialogState.reportHtml : ""
            font.family: "monospace"
            font.pointSize: 13
            color: root.textColor
            selectionColor: AppTheme.accentColor
        }
        Item {
            width: parent.width
            height: closeButton.implicitHeight
            Button {
                id: closeButton
                objectName: "portCheckClose"
                anchors.right: parent.right
                flat: true
                text: "Close"
                font.family: AppTheme.fontFamily
                font.capitalization: Font.MixedCase
                palette.buttonText: root.textColor
                onClicked: if (root.dialogState) root.dialogState.close()
            }
        }
    }
}
