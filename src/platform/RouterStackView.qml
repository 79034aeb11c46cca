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
        let keep = 0
        while (keep < shownEntries.length && keep < entries.length && shownEntries[keep] === entries[keep])
            ++keep
        if (keep === 0)
            view.clear(StackView.Immediate)
        else if (view.depth > keep)
            view.pop(view.get(keep - 1), StackView.Immediate)
        const shown = shownEntries.slice(0, keep)
        for (let i = keep; i < entries.length; ++i) {
            const entry = entries[i]
            view.push(entry.viewUrl, { "pageState": entry.state }, StackView.Immediate)
            shown.push(entry)
        }
        shownEntries = shown
    }

    Connections {
        target: view.navigator
        function onStackChanged() { view.sync() }
    }
    onNavigatorChanged: sync()
    Component.onCompleted: sync()
}
