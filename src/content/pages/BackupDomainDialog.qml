import QtQuick
import QtQuick.Controls
import Korvinet

// The popup dialog holding the backup-domain card and its save button.
PopupDialog {
    id: dialog

    Component {
        id: cardContent
        Column {
            width: parent ? parent.width : 300
            spacing: 16
            Rectangle {
                id: card
                objectName: "backupDomainCard"
                width: parent.width
                height: cardColumn.implicitHeight + 32
                color: "white"
                radius: 8
                Column {
                    id: cardColumn
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 10
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: dialog.dialogState.appName
                        textFormat: Text.PlainText
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 24
                        font.bold: true
                        color: "black"
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: dialog.dialogState.text("backup_domain")
                        textFormat: Text.PlainText
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 16
                        font.bold: true
                        color: "black"
                    }
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 180
                        height: 180
                        color: "white"
                        border.color: "#DDDDDD"
                        border.width: 1
                        QrCodeItem {
                            id: qr
                            objectName: "backupDomainQr"
                            anchors.fill: parent
                            anchors.margins: 10
                            visible: !failed
                            text: dialog.dialogState.address
                        }
                        Text {
                            anchors.fill: parent
                            anchors.margins: 10
                            visible: qr.failed
                            wrapMode: Text.WrapAnywhere
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            text: dialog.dialogState.address
                            textFormat: Text.PlainText
                            font.bold: true
                            color: "black"
                        }
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: dialog.dialogState.text("backup_domain_desc")
                        textFormat: Text.PlainText
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 14
                        font.bold: true
                        color: "black"
                    }
                }
            }
            AppButton {
                objectName: "backupDomainSave"
                width: parent.width
                text: dialog.dialogState.text("share_action_code_save")
                onClicked: dialog.dialogState.save(card)
            }
            AppButton {
                objectName: "backupDomainDismiss"
                width: parent.width
                kind: "app"
                text: dialog.dialogState.dismissLabel
                onClicked: dialog.dialogState.dismiss()
            }
        }
    }
    Component.onCompleted: if (dialogState) dialogState.customContent = cardContent
}
