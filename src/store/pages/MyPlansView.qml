import QtQuick
import QtQuick.Controls
import Korvinet

// The route of the user's orders under the main brand: the bare column
// (with its own heading), scrolled when the orders are longer than the window.
ScrollView {
    id: scroller
    property MyPlansPageState pageState
    contentWidth: availableWidth

    MyPlansColumn {
        objectName: "myPlansColumn"
        x: 16
        y: 12
        width: scroller.availableWidth - 32
        plansState: scroller.pageState
    }
}
