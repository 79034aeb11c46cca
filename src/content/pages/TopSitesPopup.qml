import QtQuick
import Korvinet

// The top-sites panel as the modal route pushed after connecting.
Item {
    id: root
    property TopSitesPanelState dialogState
    property real availableWidth: 340
    property real availableHeight: 600
    implicitWidth: availableWidth
    implicitHeight: availableHeight
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        radius: AppTheme.dialogRadius
        color: AppTheme.backgroundColor
    }
    // Taps on the panel never reach the barrier behind it.
    MouseArea { anchors.fill: parent }

    TopSitesPanel {
        objectName: "topSitesPopup"
        anchors.fill: parent
        pageState: root.dialogState
        automaticBackButton: false
    }
}
