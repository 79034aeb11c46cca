import QtQuick
import Korvinet

// The red close mark in a red ring, the stand-in for a missing error picture.
Item {
    implicitWidth: 60
    implicitHeight: 60
    Rectangle {
        anchors.fill: parent
        anchors.margins: 5
        radius: width / 2
        color: "transparent"
        border.width: 3
        border.color: "#F44336"
        Glyph {
            anchors.centerIn: parent
            name: "close"
            size: 44
            color: "#F44336"
        }
    }
}
