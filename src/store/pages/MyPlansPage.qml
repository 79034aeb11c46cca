import QtQuick
import QtQuick.Controls
import Korvinet

// The route of the user's orders under the sibling brand: a page of its own
// (the main brand's route shows MyPlansView).
AppPage {
    id: page
    property MyPlansPageState pageState
    titleText: pageState ? pageState.labels.my_plan : ""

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
