import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// The store: regular and VIP plan tabs, then for the chosen plan the device
// count, the total, the VIP hint, the coupon field and the checkout button.
AppPage {
    id: page
    property StorePageState pageState

    titleText: pageState ? pageState.labels.store_title : ""
    extraActions: Component {
        Button {
            objectName: "storeUpgradeButton"
            visible: page.pageState && page.pageState.showUpgradeButton
            flat: true
            font.pixelSize: 12
            text: page.pageState ? page.pageState.labels.upgrade : ""
            onClicked: page.pageState.openUpgrade()
        }
    }

    property bool shownOnce: false
    StackView.onActivated: {
        if (shownOnce && pageState)
            pageState.pageUncovered()
        shownOnce = true
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "shopNoticeBar"
            visible: page.pageState && page.pageState.noticeBar !== ""
            Layout.fillWidth: true
            implicitHeight: notice.implicitHeight + 16
            color: "#FFF3E0"
            Text {
                id: notice
                anchors.centerIn: parent
                width: parent.width - 24
                wrapMode: Text.Wrap
                font.bold: true
                color: "#E65100"
                text: page.pageState ? page.pageState.noticeBar : ""
                textFormat: Text.PlainText
            }
        }
        TabBar {
            id: tabs
            objectName: "storeTabs"
            Layout.fillWidth: true
            currentIndex: page.pageState ? page.pageState.tab : 0
            TabButton {
                objectName: "storeTab_regular"
                text: page.pageState ? page.pageState.labels.plan_regular : ""
                onClicked: page.pageState.selectTab(0)
            }
            TabButton {
                objectName: "storeTab_vip"
                text: page.pageState ? page.pageState.labels.plan_vip : ""
                onClicked: page.pageState.selectTab(1)
            }
        }
        ProgressBar {
            Layout.fillWidth: true
            indeterminate: true
            visible: page.pageState && page.pageState.loading
        }
        ColumnLayout {
            objectName: "storeLoadFailed"
            visible: page.pageState && page.pageState.loadFailed
            Layout.fillWidth: true
            Layout.margins: 20
            spacing: 12
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: AppTheme.textColor
                text: page.pageState ? page.pageState.labels.store_load_failed : ""
            }
            AppButton {
                objectName: "storeLoadRetry"
                Layout.alignment: Qt.AlignHCenter
                kind: "app"
                text: page.pageState ? page.pageState.labels.store_load_retry : ""
                onClicked: page.pageState.retryLoad()
            }
        }
        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !(page.pageState && page.pageState.loadFailed)
            currentIndex: page.pageState ? page.pageState.tab : 0
            PlanList { objectName: "regularPlanList"; listState: page.pageState ? page.pageState.regularList : null }
            PlanList { objectName: "vipPlanList"; listState: page.pageState ? page.pageState.vipList : null }
        }

        Rectangle {
            objectName: "checkoutPanel"
            visible: page.pageState && page.pageState.hasSelection
            Layout.fillWidth: true
            implicitHeight: panel.implicitHeight + 20
            color: "white"
            ColumnLayout {
                id: panel
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 10
                spacing: 6
                RowLayout {
                    Layout.fillWidth: true
                    Text { textFormat: Text.PlainText; text: page.pageState ? page.pageState.deviceLabel : ""; color: "black"; font.pixelSize: 14 }
                    ToolButton {
                        objectName: "removeDeviceButton"
                        enabled: page.pageState && page.pageState.canRemoveDevice
                        contentItem: Text { font.family: AppTheme.iconFamily; font.pixelSize: 20; textFormat: Text.PlainText; text: String.fromCodePoint(0xe15b); color: parent.enabled ? AppTheme.accentColor : "#BDBDBD"; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                        onClicked: page.pageState.removeDevice()
                    }
                    Text { objectName: "deviceCountText"; textFormat: Text.PlainText; text: page.pageState ? page.pageState.deviceCount : ""; color: "black"; font.pixelSize: 16; font.bold: true }
                    ToolButton {
                        objectName: "addDeviceButton"
                        enabled: page.pageState && page.pageState.canAddDevice
                        contentItem: Text { font.family: AppTheme.iconFamily; font.pixelSize: 20; textFormat: Text.PlainText; text: String.fromCodePoint(0xe145); color: parent.enabled ? AppTheme.accentColor : "#BDBDBD"; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                        onClicked: page.pageState.addDevice()
                    }
                    Item { Layout.fillWidth: true }
                    Text { textFormat: Text.PlainText; text: page.pageState ? page.pageState.labels.checkout_total : ""; color: "black"; font.pixelSize: 14 }
                    Text { objectName: "totalText"; textFormat: Text.PlainText; text: page.pageState ? page.pageState.totalText : ""; color: AppTheme.accentColor; font.pixelSize: 18; font.bold: true }
                    StruckText {
                        visible: text !== "" && page.width >= 390
                        text: page.pageState ? page.pageState.struckTotalText : ""
                        textFormat: Text.PlainText
                        color: "red"
                        font.pixelSize: 12
                    }
                }
                RowLayout {
                    objectName: "vipHintRow"
                    visible: page.pageState && page.pageState.vipHint !== ""
                    Layout.fillWidth: true
                    Glyph { name: "info"; size: 18; color: "#F6814C" }
                    Text { Layout.fillWidth: true; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: page.pageState ? page.pageState.vipHint : ""; color: "#F6814C"; font.pixelSize: 12 }
                }
                RowLayout {
                    Layout.fillWidth: true
                    CouponField {
                        objectName: "couponField"
                        visible: page.pageState && page.pageState.couponEnabled
                        storeState: page.pageState
                        Layout.fillWidth: open
                    }
                    Item { Layout.fillWidth: true; visible: !(page.pageState && page.pageState.coupon.open && page.pageState.couponEnabled) }
                    AppButton {
                        objectName: "checkoutButton"
                        text: page.pageState ? page.pageState.labels.checkout : ""
                        onClicked: page.pageState.checkoutPressed()
                    }
                }
                RowLayout {
                    objectName: "couponErrorRow"
                    visible: page.pageState && page.pageState.coupon.error
                    Glyph { name: "error"; size: 16; color: "red" }
                    Text { Layout.fillWidth: true; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: page.pageState ? page.pageState.coupon.errorText : ""; color: "red"; font.pixelSize: 12 }
                }
                RowLayout {
                    objectName: "couponDaysRow"
                    visible: page.pageState && page.pageState.coupon.daysApplied
                    Text { textFormat: Text.PlainText; text: page.pageState ? page.pageState.labels.days : ""; color: "black"; font.pixelSize: 13 }
                    Text { textFormat: Text.PlainText; text: page.pageState ? page.pageState.coupon.finalDays : ""; color: AppTheme.accentColor; font.pixelSize: 14; font.bold: true }
                    StruckText { textFormat: Text.PlainText; text: page.pageState ? page.pageState.planDaysText : ""; color: "red" }
                }
            }
        }
    }
}
