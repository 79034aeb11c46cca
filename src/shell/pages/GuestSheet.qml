import QtQuick
import QtQuick.Controls
import Korvinet

// The guest sheet: try for free, sign in, or sign up.
PopupDialog {
    id: sheet
    readonly property var texts: dialogState ? dialogState.texts : ({})

    Component {
        id: choices
        Column {
            width: parent ? parent.width : 0
            spacing: 10
            AppButton {
                objectName: "guestTrialButton"
                width: parent.width
                labelSize: 20
                labelBold: true
                text: sheet.texts.guest_trial || ""
                onClicked: sheet.dialogState.pop("guest")
            }
            Text {
                width: parent.width
                text: sheet.texts.guest_trial_desc || ""
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 14
                color: "black"
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
            Item {
                width: parent.width
                height: orLabel.implicitHeight + 12
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 1
                    color: "#61000000"
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: orLabel.implicitWidth + 16
                    height: parent.height
                    color: "white"
                    Text {
                        id: orLabel
                        anchors.centerIn: parent
                        text: sheet.texts.connect_or_label || ""
                        textFormat: Text.PlainText
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 16
                        color: "black"
                    }
                }
            }
            AppButton {
                objectName: "guestLoginButton"
                width: parent.width
                labelSize: 20
                labelBold: true
                text: sheet.texts.login_existing_account || ""
                onClicked: sheet.dialogState.pop("login")
            }
            Text {
                width: parent.width
                text: sheet.texts.login_existing_account_desc || ""
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 14
                color: "black"
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 4
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: sheet.texts.have_no_account || ""
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 14
                    font.bold: true
                    color: "black"
                }
                LinkText {
                    objectName: "guestSignUpButton"
                    anchors.verticalCenter: parent.verticalCenter
                    color: AppTheme.primaryColor
                    text: sheet.texts.login_register || ""
                    onActivated: sheet.dialogState.pop("code")
                }
            }
            AppButton {
                objectName: "popup_dismiss_button"
                anchors.horizontalCenter: parent.horizontalCenter
                kind: "primary"
                labelSize: 20
                text: sheet.dialogState ? sheet.dialogState.dismissLabel : ""
                onClicked: sheet.dialogState.pop(undefined)
            }
        }
    }
    Component.onCompleted: {
        if (dialogState)
            dialogState.customContent = choices
    }
}
