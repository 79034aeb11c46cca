import QtQuick
import QtQuick.Controls
import Korvinet

AppPage {
    id: page
    property InitPageState pageState
    automaticBackButton: false

    Column {
        anchors.centerIn: parent
        spacing: 24

        Label {
            objectName: "initAppName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.pageState ? page.pageState.appName : ""
            color: AppTheme.textColor
            // Set here, not inherited: the page is built before it joins the
            // window, and a first layout in the style's own face is wasted.
            font.family: AppTheme.fontFamily
            font.pixelSize: 28
            font.bold: true
        }
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: page.visible
        }
    }
}
