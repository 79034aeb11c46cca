import QtQuick
import Korvinet

// The brand's page background: the given colour, else the cover image, else
// the brand colour.
Rectangle {
    id: background
    property color fill: "transparent"
    readonly property bool showsImage: fill.a === 0 && AppTheme.backgroundImage != ""
    color: fill.a > 0 ? fill : AppTheme.backgroundColor

    // Hidden under a page that covers it, the picture waits until it is
    // first seen; once made it stays, so a page shown again needs no reload.
    property bool seen: false
    onVisibleChanged: if (visible) seen = true
    Component.onCompleted: if (visible) seen = true

    // The picture is made only once the size is known, so it is decoded
    // once, at that size (every background of that size shares it); the
    // brand colour under it covers the wait.
    Loader {
        anchors.fill: parent
        active: background.seen && background.showsImage && background.width > 0 && background.height > 0
        sourceComponent: Image {
            source: AppTheme.backgroundImage
            sourceSize: Qt.size(background.width, background.height)
            fillMode: Image.PreserveAspectCrop
            horizontalAlignment: Image.AlignHCenter
            verticalAlignment: Image.AlignVCenter
            asynchronous: true
        }
    }
}
