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
        delegate: AdView {
            required property var overlayEntry
            width: popupLayer.width
            height: popupLayer.height
            entry: overlayEntry
        }
    }
}
