import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// The coupon centre: the user's coupons on one tab, the redeem form and the
// store credits on the other.
AppPage {
    id: page
    property CouponCenterPageState pageState

    titleText: pageState ? pageState.titleText : ""
    Component.onCompleted: if (pageState) pageState.watchFirstFrame(page)

    Connections {
        target: page.pageState
        function onReleaseFocus() { page.forceActiveFocus() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: tabs
            objectName: "couponTabs"
            Layout.fillWidth: true
            currentIndex: page.pageState ? page.pageState.tab : 0
            onCurrentIndexChanged: if (page.pageState) page.pageState.tab = currentIndex
            background: Item {}
            Repeater {
                model: page.pageState ? [page.pageState.couponsTabText, page.pageState.creditsTabText] : []
                delegate: TabButton {
                    required property string modelData
                    required property int index
                    objectName: "couponTab" + index
                    contentItem: Text {
                        text: modelData
                        textFormat: Text.PlainText
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 15
                        font.bold: parent.checked
                        color: parent.checked ? AppTheme.accentColor : AppTheme.textColor
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    background: Rectangle {
                        color: "transparent"
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 2
                            color: parent.parent.checked ? AppTheme.accentColor : "transparent"
                        }
                    }
                }
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            CouponsTab { pageState: page.pageState }
            StoreCreditTab { pageState: page.pageState }
        }
    }
}
