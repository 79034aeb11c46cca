import QtQuick
import QtQuick.Controls.Material
import QtQuick.Window
import Korvinet

// The root view: the page background, the root navigator's pages and,
// over them, its dialogs and the ad popups.
Item {
    id: root
    property alias rootState: state

    // Stock controls follow the brand, also after a run-time brand change,
    // which fades the colours over 200 ms.
    property color accentColor: AppTheme.accentColor
    property color textColor: AppTheme.textColor
    Behavior on accentColor { ColorAnimation { duration: 200; easing.type: Easing.Linear } }
    Behavior on textColor { ColorAnimation { duration: 200; easing.type: Easing.Linear } }
    Material.theme: AppTheme.darkControls ? Material.Dark : Material.Light
    Material.accent: accentColor
    Material.primary: accentColor
    Material.foreground: textColor

    AppRootState {
        id: state
    }

    BrandBackground {
        anchors.fill: parent
        // Under a page that covers the whole window it is not drawn, and its
        // picture is not decoded before it is first seen.
        visible: rootStack.currentItem !== null && rootStack.currentItem.coversWindow !== true
        Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.Linear } }
    }

    // While the simulated tunnel stands in for the native one, a strip over
    // everything else says that nothing is protected; pages and dialogs
    // keep to the space below it.
    Rectangle {
        id: simulationBanner
        objectName: "simulatedTunnelBanner"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: visible ? 24 : 0
        visible: state.simulationNotice !== ""
        z: 1
        color: "#C62828"
        // Made only while shown: a text loads its face at its size even
        // hidden, and the first frame has no other use for this one.
        Loader {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            active: simulationBanner.visible
            sourceComponent: Text {
                objectName: "simulatedTunnelText"
                text: root.rootState.simulationNotice
                textFormat: Text.PlainText
                color: "#FFFFFF"
                font.family: AppTheme.fontFamily
                font.pixelSize: 13
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
        }
    }
    Item {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: simulationBanner.bottom
        anchors.bottom: parent.bottom

        RouterStackView {
            id: rootStack
            objectName: "rootStack"
            anchors.fill: parent
            navigator: state.router.rootNavigator
        }
        RouterDialogLayer {
            objectName: "rootDialogs"
            anchors.fill: parent
            navigator: state.router.rootNavigator
        }
        AdPopupLayer {
            objectName: "adPopups"
            anchors.fill: parent
        }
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
