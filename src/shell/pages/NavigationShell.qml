import QtQuick
import Korvinet

// The shell around the pages under "/": the shell navigator's stack and,
// for the sibling brand, the bottom bar below it.
Item {
    id: shell
    property NavigationShellState pageState

    RouterStackView {
        objectName: "shellStack"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: bar.top
        navigator: shell.pageState ? shell.pageState.navigator : null
    }
    BottomNavBar {
        id: bar
        objectName: "bottomNavBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        shown: shell.pageState ? shell.pageState.barShown : false
        items: shell.pageState ? shell.pageState.items : []
        currentIndex: shell.pageState ? shell.pageState.selectedIndex : 0
        selectedColor: shell.pageState ? shell.pageState.selectedColor : AppTheme.accentColor
        onTapped: (index) => shell.pageState.tap(index)
    }
}
