import QtQuick
import QtQuick.Controls
import Korvinet

// Draws one navigator's pages. The navigator holds the stack; this view only
// follows it: after each change it keeps the pages both have in common and
// rebuilds the rest.
StackView {
    id: view
    property RouterNavigator navigator
    property var shownEntries: []

    function sync() {
        const entries = navigator ? navigator.pages : []
        const keep = RouterViewMatch.keptCount(shownEntries, entries)
        if (keep === 0)
            view.clear(StackView.Immediate)
        else if (view.depth > keep)
            view.pop(view.get(keep - 1), StackView.Immediate)
        for (let i = keep; i < entries.length; ++i)
            view.push(entries[i].viewUrl, { "pageState": entries[i].state }, StackView.Immediate)
        shownEntries = entries
    }

    Connections {
        target: view.navigator
        function onStackChanged() { view.sync() }
    }
    onNavigatorChanged: sync()
    Component.onCompleted: sync()
}
