import QtQuick
import QtQuick.Window
import Korvinet

// The root view: the page background, the root navigator's pages and,
// over them, its dialogs.
Item {
    id: root
    property alias rootState: state

    AppRootState {
        id: state
    }

    BrandBackground {
        anchors.fill: parent
    }
    RouterStackView {
        objectName: "rootStack"
        anchors.fill: parent
        navigator: state.router.rootNavigator
    }
    RouterDialogLayer {
        objectName: "rootDialogs"
        anchors.fill: parent
        navigator: state.router.rootNavigator
    }

    // The window's title follows the language.
    Binding {
        target: root.Window.window
        property: "title"
        value: state.localeModel.appName
        when: root.Window.window !== null
    }

    Component.onCompleted: state.start()
    Component.onDestruction: state.close()
}
