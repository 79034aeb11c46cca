import QtQuick
import Korvinet

// A themed image that appears once its path is known: an empty box while
// pending, the placeholder when nothing was found, else the image fitted
// inside (painted in the tint when one is given). The path follows the
// install source, the language and the brand theme while the view is open.
Item {
    id: root
    property string pathTemplate
    property bool fallbackToIcon: true
    property bool active: true
    property color tint: "transparent"
    property Component placeholder
    readonly property bool pending: asset.pending
    readonly property bool found: asset.found
    readonly property string path: asset.path

    implicitWidth: 48
    implicitHeight: 48

    PendingAssetPath {
        id: asset
        pathTemplate: root.active ? root.pathTemplate : ""
        fallbackToIcon: root.fallbackToIcon
        source: AppTheme.assetSource
        lang: AppTheme.assetLanguage
        theme: AppTheme.folder
    }
    Image {
        // Fitted and centred here rather than with a fill mode: with one, the
        // decoder scales the picture up until it covers the source size (a
        // wide logo in a box decoded at several times the pixels shown);
        // stretched, it only scales it down to fit inside.
        readonly property real fit: implicitWidth > 0 && implicitHeight > 0
            ? Math.min(root.width / implicitWidth, root.height / implicitHeight) : 0
        anchors.centerIn: parent
        width: implicitWidth * fit
        height: implicitHeight * fit
        visible: asset.found
        // Decoded off the UI thread; the box stays empty for that moment.
        asynchronous: true
        mipmap: true
        // Decoded with as many pixels as the screen shows in the box: the
        // toolkit scales a provider's size by the screen itself, a file's
        // not.
        readonly property bool tinted: root.tint.a > 0
        readonly property real pixelRatio: tinted ? 1 : Screen.devicePixelRatio
        sourceSize: Qt.size(Math.max(1, Math.ceil(root.width * pixelRatio)),
            Math.max(1, Math.ceil(root.height * pixelRatio)))
        // No size yet: no decode, which would be thrown away at once.
        source: !asset.found || root.width <= 0 || root.height <= 0 ? "" : (tinted ? "image://tinted/" + root.tint.toString().substring(1) + "/" + asset.path : asset.url)
    }
    Loader {
        anchors.centerIn: parent
        active: !asset.pending && !asset.found && root.placeholder !== null
        sourceComponent: root.placeholder
    }
}
