import QtQuick
import QtQuick.Controls
import Korvinet

// The coupons tab: a progress bar while the first load runs, the empty
// text, or the coupon cards (unused first).
Item {
    id: tab
    property CouponCenterPageState pageState
    readonly property int count: pageState ? pageState.coupons.count : 0

    ProgressBar {
        objectName: "couponsProgress"
        visible: tab.pageState && tab.pageState.couponsLoading && tab.count === 0
        indeterminate: true
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
    }
    Text {
        objectName: "couponsEmpty"
        visible: tab.pageState && !tab.pageState.couponsLoading && tab.count === 0
        anchors.centerIn: parent
        width: parent.width - 32
        text: tab.pageState ? tab.pageState.couponsEmptyText : ""
        textFormat: Text.PlainText
        font.family: AppTheme.fontFamily
        color: AppTheme.textColor
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    ListView {
        objectName: "couponList"
        visible: tab.count > 0
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8
        clip: true
        model: tab.pageState ? tab.pageState.coupons : null
        delegate: CouponCard {
            width: ListView.view.width
            onUse: tab.pageState.useCoupon(index)
        }
    }
}
