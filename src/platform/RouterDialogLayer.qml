import QtQuick
import Korvinet

// Draws the dialogs of a navigator over its pages, each on a dimmed barrier;
// a tap on the barrier (or Escape) closes a dismissible dialog with no value.
// Each dialog keeps its view while others come and go above or below it.
Item {
    id: layer
    property RouterNavigator navigator
    property var shownDialogs: []
    property var holders: []
    visible: shownDialogs.length > 0

    function sync() {
        const entries = navigator ? navigator.dialogs : []
        const gone = RouterViewMatch.gone(shownDialogs, entries)
        for (let i = 0; i < gone.length; ++i)
            holders[gone[i]].destroy()
        const places = RouterViewMatch.placesIn(shownDialogs, entries)
        const keptHolders = []
        for (let i = 0; i < entries.length; ++i) {
            const holder = places[i] >= 0 ? holders[places[i]] : holderComponent.createObject(layer, { "modelData": entries[i] })
            holder.z = i
            keptHolders.push(holder)
        }
        holders = keptHolders
        shownDialogs = entries
    }

    Connections {
        target: layer.navigator
        function onStackChanged() { layer.sync() }
    }
    onNavigatorChanged: sync()
    Component.onCompleted: sync()

    // Escape or back closes the top-most dialog when it may be dismissed; a
    // busy overlay stays, and so does everything under it.
    Shortcut {
        sequences: [StandardKey.Cancel, "Back"]
        enabled: layer.shownDialogs.length > 0
        onActivated: RouterViewMatch.dismissTop(layer.shownDialogs)
    }

    Component {
        id: holderComponent

        Item {
            id: holder
            required property var modelData
            anchors.fill: parent

            Rectangle {
                anchors.fill: parent
                color: "#8a000000"
                MouseArea {
                    anchors.fill: parent
                    onClicked: holder.modelData.dismiss()
                    // The second click of a double click (one that opened this
                    // dialog, say) is taken here, so it closes nothing.
                    onDoubleClicked: {}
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
