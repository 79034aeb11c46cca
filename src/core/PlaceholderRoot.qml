import QtQuick
import QtQuick.Controls
import Korvinet

// Stands in for the root view until it is built.
Page {
    property string appName: Qt.application.name

    Label {
        anchors.centerIn: parent
        text: appName
        font.pixelSize: 28
        font.bold: true
    }
}
