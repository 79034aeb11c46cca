import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// Getting the app on another device: a QR code and a link to copy.
AppPage {
    id: page
    objectName: "referAppPage"
    property ReferAppPageState pageState
    titleText: pageState ? pageState.title : ""

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth

        Item {
            width: scroller.availableWidth
            implicitHeight: card.height + 40
            Rectangle {
                id: card
                objectName: "referAppCard"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 20
                width: Math.min(parent.width - 40, 420)
                height: column.implicitHeight + 40
                radius: 16
                color: AppTheme.cardColor
                border.width: 1.5
                border.color: AppTheme.accentColor

                ColumnLayout {
                    id: column
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 16
                    readonly property bool hasLink: page.pageState ? page.pageState.link !== "" : false

                    Label {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: page.pageState ? page.pageState.message : ""
                        textFormat: Text.PlainText
                        color: AppTheme.textColor
                        font.pixelSize: 15
                    }
                    Rectangle {
                        objectName: "referAppQr"
                        visible: column.hasLink
                        Layout.alignment: Qt.AlignHCenter
                        width: 150 + 16
                        height: 150 + 16
                        radius: 12
                        color: "white"
                        QrCodeItem {
                            id: qr
                            anchors.centerIn: parent
                            width: 150
                            height: 150
                            visible: !failed
                            text: page.pageState ? page.pageState.link : ""
                        }
                        Text {
                            anchors.centerIn: parent
                            width: 150
                            visible: qr.failed
                            wrapMode: Text.WrapAnywhere
                            horizontalAlignment: Text.AlignHCenter
                            text: page.pageState ? page.pageState.link : ""
                            textFormat: Text.PlainText
                        }
                    }
                    Label {
                        objectName: "referAppLink"
                        visible: column.hasLink
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WrapAnywhere
                        text: page.pageState ? page.pageState.link : ""
                        textFormat: Text.PlainText
                        font.underline: true
                        color: AppTheme.accentColor
                    }
                    AppButton {
                        objectName: "referAppCopy"
                        visible: column.hasLink
                        Layout.alignment: Qt.AlignHCenter
                        text: page.pageState ? page.pageState.copyLabel : ""
                        onClicked: page.pageState.copy(page)
                    }
                }
            }
        }
    }
}
