import QtQuick
import Korvinet

// A number or price drawn struck through, the line 1.5 thick.
Text {
    id: root
    property color lineColor: color
    font.pixelSize: 12
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: root.contentWidth
        height: 1.5
        color: root.lineColor
        visible: root.text !== ""
    }
}
