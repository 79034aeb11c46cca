import QtQuick
import Korvinet

// Draws the dialogs of a navigator over its pages, each on a dimmed barrier;
// a tap on the barrier (or Escape) closes a dismissible dialog with no value.
Item {
    id: layer
    property RouterNavigator navigator
    visible: dialogs.count > 0

    // Escape or back closes the top-most dialog when it may be dismissed; a
    // busy overlay stays, and so does everything under it.
    Shortcut {
        sequences: [StandardKey.Cancel, "Back"]
        enabled: dialogs.count > 0
        onActivated: {
            const list = layer.navigator ? layer.navigator.dialogs : []
            const top = list.length > 0 ? list[list.length - 1] : null
            if (top && top.dismissible)
                top.close(undefined)
        }
    }

    Repeater {
        id: dialogs
        model: layer.navigator ? layer.navigator.dialogs : []

        delegate: Item {
            id: holder
            required property var modelData
            anchors.fill: parent

            Rectangle {
                anchors.fill: parent
                color: "#8a000000"
                MouseArea {
                    anchors.fill: parent
                    onClicked: if (holder.modelData.dismissible) holder.modelData.close(undefined)
                }
            }
            Loader {
                id: loader
                anchors.centerIn: parent
                Component.onCompleted: {
                    const properties = {}
                    properties[holder.modelData.stateProperty] = holder.modelData.state
                    setSource(holder.modelData.viewUrl, properties)
                }
                // The space a dialog may take leaves the usual insets free.
                // (Here a bare "layer" would be the Loader's own layer property.)
                onLoaded: {
                    if ("availableWidth" in item)
                        item.availableWidth = Qt.binding(() => holder.width - 80)
                    if ("availableHeight" in item)
                        item.availableHeight = Qt.binding(() => holder.height - 48)
                }
            }
        }
    }
}
