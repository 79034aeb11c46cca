import QtQuick
import Korvinet

// The root view: the page background, the root navigator's pages and,
// over them, its dialogs.
Item {
    id: root
    property alias rootState: state

    AppRootState {
        id: state
    }

    Rectangle {
        anchors.fill: parent
        color: "#ffffff"
    }
    RouterStackView {
        objectName: "rootStack"
        anchors.fill: parent
        navigator: state.router.rootNavigator
    }
    RouterDialogLayer {
        anchors.fill: parent
        navigator: state.router.rootNavigator
    }

    Component.onCompleted: state.start()
    Component.onDestruction: state.close()
}
