import QtQuick
import QtQuick.Controls
import Korvinet

// The in-app update dialog: title, progress ring, error or saved file, and
// its buttons. Everything it shows comes from its UpdateDialogBodyState.
Item {
    id: root
    property UpdateDialogBodyState dialogState
    property real availableWidth: 340
    property real availableHeight: 600

    implicitWidth: availableWidth
    implicitHeight: column.implicitHeight + 40
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        radius: AppTheme.dialogRadius
        color: "white"
    }
    MouseArea { anchors.fill: parent }

    Column {
        id: column
        x: 20
        y: 20
        width: parent.width - 40
        spacing: 14

        Text {
            width: parent.width
            text: root.dialogState ? root.dialogState.title : ""
            textFormat: Text.PlainText
            font.family: AppTheme.fontFamily
            font.pixelSize: 22
            font.bold: true
            color: AppTheme.primaryColor
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 90
            height: 90
            Rectangle {
                anchors.centerIn: parent
                width: 90
                height: 90
                radius: 45
                color: "transparent"
                border.width: 6
                border.color: "#1F000000"
            }
            ProgressRing {
                objectName: "updateProgress"
                anchors.centerIn: parent
                size: 90
                strokeWidth: 6
                value: root.dialogState ? root.dialogState.progress / 100 : 0
                color: AppTheme.primaryColor
            }
            Text {
                anchors.centerIn: parent
                text: root.dialogState ? root.dialogState.progressText : ""
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 18
                font.bold: true
                color: "black"
            }
        }
        Text {
            objectName: "updateError"
            visible: text !== ""
            width: parent.width
            text: root.dialogState ? root.dialogState.errorText : ""
            textFormat: Text.PlainText
            font.family: AppTheme.fontFamily
            font.pixelSize: 15
            // On the white surface, not the brand's page colour.
            color: "#F44336"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "updateSaved"
            visible: text !== ""
            width: parent.width
            text: root.dialogState ? root.dialogState.savedText : ""
            textFormat: Text.PlainText
            font.family: AppTheme.fontFamily
            font.pixelSize: 15
            color: "black"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAnywhere
        }
        AppButton {
            objectName: "popup_dismiss_button"
            visible: root.dialogState ? root.dialogState.showDismiss : false
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.dialogState ? root.dialogState.dismissLabel : ""
            onClicked: root.dialogState.close()
        }
        AppButton {
            objectName: "webDownloadButton"
            visible: root.dialogState ? root.dialogState.showWebDownload : false
            anchors.horizontalCenter: parent.horizontalCenter
            kind: "alert"
            text: root.dialogState ? root.dialogState.webDownloadLabel : ""
            onClicked: root.dialogState.openInBrowser()
        }
    }
    Component.onCompleted: if (dialogState) dialogState.start()
}
