import QtQuick
import QtQuick.Controls
import Korvinet

Page {
    id: page
    property InitPageState pageState

    Column {
        anchors.centerIn: parent
        spacing: 24

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Qt.application.name
            font.pixelSize: 28
            font.bold: true
        }
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: page.visible
        }
    }
}
