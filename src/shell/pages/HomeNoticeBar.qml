import QtQuick
import Korvinet

// One line of server text that runs from right to left on a translucent
// band; nothing when the text is empty. The run stops while it is hidden.
Item {
    id: bar
    property string text
    // Points per second.
    property real speed: 60
    signal tapped()

    visible: text !== ""
    height: visible ? 36 : 0
    clip: true

    Rectangle {
        anchors.fill: parent
        color: "#33FFFFFF"
    }
    Text {
        id: line
        objectName: "homeNoticeText"
        anchors.verticalCenter: parent.verticalCenter
        text: bar.text
        textFormat: Text.PlainText
        maximumLineCount: 1
        font.family: AppTheme.fontFamily
        font.pixelSize: 14
        color: "white"
    }
    NumberAnimation {
        id: run
        target: line
        property: "x"
        from: bar.width
        to: -line.implicitWidth
        duration: Math.max(1, (bar.width + line.implicitWidth) / bar.speed * 1000)
        loops: Animation.Infinite
        running: bar.visible && bar.width > 0 && (bar.Window.window ? bar.Window.window.visible : true)
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: bar.tapped()
    }
}
