import QtQuick
import QtQuick.Controls
import Korvinet

// The route of the user's orders: a page of its own under the sibling brand,
// the bare column under the main one.
AppPage {
    id: page
    property MyPlansPageState pageState
    titleText: pageState && pageState.asPage ? pageState.labels.my_plan : ""

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        MyPlansColumn {
            objectName: "myPlansColumn"
            x: 16
            y: 12
            width: scroller.availableWidth - 32
            plansState: page.pageState
        }
    }
}
