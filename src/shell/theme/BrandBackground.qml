import QtQuick
import Korvinet

// The brand's page background: the given colour, else the cover image, else
// the brand colour.
Rectangle {
    property color fill: "transparent"
    color: fill.a > 0 ? fill : AppTheme.backgroundColor
    Image {
        anchors.fill: parent
        visible: parent.fill.a === 0 && source != ""
        source: AppTheme.backgroundImage
        fillMode: Image.PreserveAspectCrop
        horizontalAlignment: Image.AlignHCenter
        verticalAlignment: Image.AlignVCenter
        // The picture is large; the brand colour under it covers the wait.
        asynchronous: true
        sourceSize: Qt.size(width, height)
    }
}
