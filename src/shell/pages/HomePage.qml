import QtQuick
import QtQuick.Controls
import Korvinet

// The home route's view for now: the app name, the connection status and a
// plain connect button.
AppPage {
    id: page
    property HomePageState pageState
    automaticBackButton: false

    Column {
        anchors.centerIn: parent
        spacing: 16

        Label {
            objectName: "homeAppName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.pageState ? page.pageState.appName : ""
            color: AppTheme.textColor
            font.pixelSize: 28
            font.bold: true
        }
        Label {
            objectName: "homeStatusText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.pageState ? page.pageState.statusText : ""
            color: AppTheme.textColor
            font.pixelSize: 16
        }
        // Stands here until the full home page places it.
        NodeChooserCard {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 320
        }
        AppButton {
            objectName: "homeConnectButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 200
            text: page.pageState ? page.pageState.connectLabel : ""
            enabled: page.pageState ? !page.pageState.busy : false
            onClicked: page.pageState.pressConnection()
        }
    }

    // The work starts once the page's first frame is drawn.
    readonly property var hostWindow: Window.window
    onHostWindowChanged: if (pageState && hostWindow) pageState.startAfterFrame(hostWindow)
    Component.onCompleted: if (pageState) pageState.startAfterFrame(hostWindow)
}
