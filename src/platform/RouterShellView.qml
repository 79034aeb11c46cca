import QtQuick
import Korvinet

// Hosts the shell navigator's pages until the navigation shell takes over.
Item {
    id: shell
    property RouterShellState pageState

    RouterStackView {
        objectName: "shellStack"
        anchors.fill: parent
        navigator: shell.pageState ? shell.pageState.navigator : null
    }
}
