import QtQuick
import Korvinet

// One line of server text that runs from right to left on a translucent
// band; nothing when the text is empty. The text moves only while somebody
// can see it move: not while the window is hidden or minimised, and not when
// it fits the bar (then it stands still at the start).
Item {
    id: bar
    property string text
    // Points per second.
    property real speed: 60
    // Moves per second, by whole points: every move redraws the window, so
    // no more of them than reading the line needs.
    property int stepsPerSecond: 30
    readonly property bool fits: line.implicitWidth <= bar.width
    readonly property bool windowShown: bar.Window.window
        ? bar.Window.window.visible && bar.Window.window.visibility !== Window.Minimized
        : true
    readonly property bool running: step.running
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
        x: 0
        text: bar.text
        textFormat: Text.PlainText
        maximumLineCount: 1
        font.family: AppTheme.fontFamily
        font.pixelSize: 14
        color: "white"
    }
    Timer {
        id: step
        objectName: "homeNoticeStep"
        readonly property real pointsPerStep: Math.max(1, Math.round(bar.speed / bar.stepsPerSecond))
        interval: Math.round(1000 * pointsPerStep / bar.speed)
        repeat: true
        running: bar.visible && bar.width > 0 && !bar.fits && bar.windowShown
        onRunningChanged: line.x = running ? bar.width : 0
        onTriggered: {
            const next = line.x - pointsPerStep
            line.x = next < -line.implicitWidth ? bar.width : next
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: bar.tapped()
    }
}
