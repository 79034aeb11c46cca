import QtQuick
import QtQuick.Controls
import Korvinet

ApplicationWindow {
    id: window
    width: 420
    height: 720
    minimumWidth: 420
    maximumWidth: 420
    minimumHeight: 720
    maximumHeight: 720
    visible: true
    title: "korvinet"

    Label {
        anchors.centerIn: parent
        text: "korvinet"
    }
}
