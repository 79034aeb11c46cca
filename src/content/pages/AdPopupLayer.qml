import QtQuick
import Korvinet

// The ad overlay: every open ad popup, above the root navigator's pages and
// dialogs. An entry taken off the overlay ends its view.
Item {
    id: popupLayer
    visible: popups.count > 0

    Repeater {
        id: popups
        model: AdOverlay
        // The view is named by its file, not its type, so it and what it
        // shows load with the first popup instead of with the root view.
        delegate: Loader {
            required property var overlayEntry
            readonly property var viewState: item ? item.viewState : null
            width: popupLayer.width
            height: popupLayer.height
            Component.onCompleted: setSource("AdView.qml", { "entry": overlayEntry })
        }
    }
}
