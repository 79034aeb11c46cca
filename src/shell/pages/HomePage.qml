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

    Connections {
        target: page.Window.window
        enabled: page.pageState !== null
        function onFrameSwapped() { page.pageState.start() }
    }
    Timer {
        interval: 0
        running: page.pageState !== null && page.Window.window === null
        onTriggered: page.pageState.start()
    }
}
