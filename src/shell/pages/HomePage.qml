import QtQuick
import QtQuick.Controls
import Korvinet

// The home route's view for now: the app name and the connection status.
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
    }

    // The work starts once the page's first frame is drawn.
    readonly property var hostWindow: Window.window
    onHostWindowChanged: if (pageState && hostWindow) pageState.startAfterFrame(hostWindow)
    Component.onCompleted: if (pageState) pageState.startAfterFrame(hostWindow)
}
