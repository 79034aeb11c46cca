import QtQuick
import QtQuick.Controls
import Korvinet

// The account deletion's confirmation: the word must be typed before the
// red confirm button does anything.
Rectangle {
    id: root
    property DeleteAccountDialogState dialogState
    property real availableWidth: 340
    property real availableHeight: 600
    readonly property color textColor: AppTheme.isSibling ? "#DD000000" : "#F2FFFFFF"

    implicitWidth: Math.min(360, availableWidth)
    implicitHeight: Math.min(column.implicitHeight + 40, availableHeight)
    width: implicitWidth
    height: implicitHeight
    radius: AppTheme.dialogRadius
    color: AppTheme.isSibling ? "white" : "#263238"

    MouseArea {
        anchors.fill: parent
    }

    Column {
        id: column
        x: 20
        y: 20
        width: parent.width - 40
        spacing: 0

        Text {
            width: parent.width
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            text: root.dialogState ? root.dialogState.title : ""
            textFormat: Text.PlainText
            font.family: AppTheme.fontFamily
            font.pixelSize: 18
            font.bold: true
            color: root.textColor
        }
        Item { width: 1; height: 10 }
        // Translations may mark words up: those go to the one markup view,
        // everything else is shown as it is written.
        HtmlText {
            objectName: "delete_message_html"
            width: parent.width
            visible: root.dialogState ? root.dialogState.message !== "" && root.dialogState.messageIsHtml : false
            html: visible ? root.dialogState.message : ""
            bodyStyle: ({ "font-size": "16px", "font-weight": "bold", "text-align": "center",
                          "color": root.textColor.toString() })
        }
        Text {
            objectName: "delete_message_text"
            width: parent.width
            visible: root.dialogState ? root.dialogState.message !== "" && !root.dialogState.messageIsHtml : false
            text: visible ? root.dialogState.message : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.family: AppTheme.fontFamily
            font.pixelSize: 16
            font.bold: true
            color: root.textColor
        }
        Item { width: 1; height: 10 }
        HtmlText {
            objectName: "delete_instruction_html"
            width: parent.width
            visible: root.dialogState ? root.dialogState.instruction !== "" && root.dialogState.instructionIsHtml : false
            html: visible ? root.dialogState.instruction : ""
            bodyStyle: ({ "font-size": "14px", "color": root.textColor.toString() })
        }
        Text {
            objectName: "delete_instruction_text"
            width: parent.width
            visible: root.dialogState ? root.dialogState.instruction !== "" && !root.dialogState.instructionIsHtml : false
            text: visible ? root.dialogState.instruction : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: AppTheme.fontFamily
            font.pixelSize: 14
            color: root.textColor
        }
        Item { width: 1; height: 10 }
        TextField {
            id: field
            objectName: "delete_confirmation_field"
            width: parent.width
            padding: 20
            color: AppTheme.accentColor
            font.family: AppTheme.fontFamily
            background: Rectangle {
                radius: 4
                color: "white"
                border.width: 1
                border.color: "black"
            }
            Component.onCompleted: if (root.dialogState) text = root.dialogState.typed
            onTextChanged: if (root.dialogState) root.dialogState.typed = text
        }
        Item { width: 1; height: 5 }
        Text {
            objectName: "delete_confirmation_error"
            width: parent.width
            visible: root.dialogState ? root.dialogState.showsError : false
            wrapMode: Text.Wrap
            text: root.dialogState ? root.dialogState.errorText : ""
            textFormat: Text.PlainText
            font.family: AppTheme.fontFamily
            font.pixelSize: 14
            color: AppTheme.failureRed
        }
        Item { width: 1; height: 16 }
        Row {
            anchors.right: parent.right
            spacing: 12
            AppButton {
                objectName: "delete_cancel_button"
                text: root.dialogState ? root.dialogState.cancelLabel : ""
                onClicked: root.dialogState.cancel()
            }
            Button {
                id: confirmButton
                objectName: "delete_confirm_button"
                text: root.dialogState ? root.dialogState.confirmLabel : ""
                font.family: AppTheme.fontFamily
                font.bold: true
                palette.buttonText: "white"
                background: Rectangle {
                    radius: 4
                    color: root.dialogState && root.dialogState.confirmed ? AppTheme.failureRed : "#9E9E9E"
                }
                onClicked: root.dialogState.confirm()
            }
        }
    }
}
