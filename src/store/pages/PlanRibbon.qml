import QtQuick
import Korvinet

// The badge text on a band turned 45° across a card's top-right corner.
Item {
    id: root
    property string text
    property color fill: "#F76525"
    property color textColor: "white"
    property real textSize: 10
    width: 70
    height: 70
    clip: true
    Rectangle {
        width: 110
        height: 20
        color: root.fill
        rotation: 45
        x: 8
        y: 14
        Text {
            anchors.centerIn: parent
            text: root.text
            textFormat: Text.PlainText
            color: root.textColor
            font.pixelSize: root.textSize
            font.bold: true
        }
    }
}
