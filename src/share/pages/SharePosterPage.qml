import QtQuick
import QtQuick.Controls
import Korvinet

// The user's referral poster, its texts and what to do with it.
AppPage {
    id: page
    objectName: "sharePosterPage"
    property SharePosterPageState pageState
    titleText: pageState ? pageState.title : ""
    Component.onCompleted: if (pageState) pageState.pageItem = page

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth

        Column {
            width: scroller.availableWidth
            padding: 20
            spacing: 16
            readonly property real innerWidth: Math.min(width - 40, 480)

            PosterCard {
                id: poster
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.innerWidth
                cardState: page.pageState ? page.pageState.poster : null
                Component.onCompleted: if (page.pageState) page.pageState.captureItem = poster
            }
            PersonalizePanel {
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.innerWidth
                panelState: page.pageState ? page.pageState.personalize : null
                accentColor: page.pageState ? page.pageState.poster.accentColor : AppTheme.accentColor
            }
            PosterActionsPanel {
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.innerWidth
                panelState: page.pageState ? page.pageState.actions : null
                accentColor: page.pageState ? page.pageState.poster.accentColor : AppTheme.accentColor
            }
        }
    }
}
