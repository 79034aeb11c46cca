import QtQuick
import QtQuick.Controls
import Korvinet

// A short notice at the bottom of the window that goes away by itself.
Popup {
    id: bar
    property string message
    property int duration: 4000
    // Longer texts are cut with an ellipsis.
    property int maximumLineCount: 1000
    property color barColor: "#323232"
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height - height - 24 : 0
    width: parent ? parent.width - 32 : 380
    padding: 14
    background: Rectangle { radius: 6; color: bar.barColor }
    contentItem: Text {
        text: bar.message
        textFormat: Text.PlainText
        font.family: AppTheme.fontFamily
        font.pixelSize: 14
        color: "white"
        wrapMode: Text.Wrap
        maximumLineCount: bar.maximumLineCount
        elide: Text.ElideRight
    }
    Timer {
        running: bar.visible
        interval: bar.duration
        onTriggered: bar.close()
    }
}
