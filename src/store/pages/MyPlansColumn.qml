import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// The user's orders: the current one (with its upgrade buttons), those
// waiting, which can be switched to, and the expired ones. The account page
// places it in its body under the main brand (MyPlansSection makes its
// state).
ColumnLayout {
    id: root
    property MyPlansPageState plansState
    spacing: 6

    Label {
        visible: root.plansState && !root.plansState.asPage
        text: root.plansState ? root.plansState.labels.my_plan : ""
        textFormat: Text.PlainText
        font.bold: true
        font.pixelSize: 18
        color: AppTheme.textColor
    }
    ProgressBar {
        Layout.fillWidth: true
        indeterminate: true
        visible: root.plansState && root.plansState.loading
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 40
        Label { Layout.fillWidth: true; textFormat: Text.PlainText; text: root.plansState ? root.plansState.labels.plan : ""; color: AppTheme.textColor; opacity: 0.8 }
        Label { textFormat: Text.PlainText; text: root.plansState ? root.plansState.labels.pay_time : ""; color: AppTheme.textColor; opacity: 0.8 }
    }
    Repeater {
        model: root.plansState ? root.plansState.orders : null
        delegate: ColumnLayout {
            id: entry
            required property string oid
            required property string name
            required property string daysText
            required property string devicesText
            required property string payTime
            required property string kind
            required property bool upgradeActions
            objectName: "orderEntry_" + oid
            Layout.fillWidth: true
            Layout.preferredWidth: root.width
            readonly property color tone: kind === "current" ? AppTheme.primaryColor : (kind === "expired" ? "red" : AppTheme.textColor)
            RowLayout {
                Layout.fillWidth: true
                RadioButton {
                    objectName: "orderRadio_" + entry.oid
                    checked: root.plansState !== null && root.plansState.selectedOid === entry.oid
                    enabled: entry.kind === "waiting"
                    onClicked: {
                        checked = Qt.binding(() => root.plansState !== null && root.plansState.selectedOid === entry.oid)
                        root.plansState.chooseOrder(entry.oid)
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 1
                    Label { textFormat: Text.PlainText; text: entry.name; color: entry.tone; font.bold: true }
                    Label { textFormat: Text.PlainText; text: entry.daysText; color: entry.tone; font.pixelSize: 12 }
                    Label { textFormat: Text.PlainText; text: entry.devicesText; color: entry.tone; font.pixelSize: 12 }
                }
                Label { objectName: "payTime_" + entry.oid; textFormat: Text.PlainText; text: entry.payTime; color: entry.tone; font.pixelSize: 12 }
            }
            RowLayout {
                visible: entry.upgradeActions
                Layout.leftMargin: 40
                spacing: 10
                IconTextButton {
                    objectName: "addDeviceButton_" + entry.oid
                    glyph: 0xe145
                    label: root.plansState ? root.plansState.labels.add_device_btn : ""
                    onTapped: root.plansState.addDeviceTo(entry.oid)
                }
                IconTextButton {
                    objectName: "upgradeButton_" + entry.oid
                    glyph: 0xe5d8
                    label: root.plansState ? root.plansState.labels.upgrade : ""
                    onTapped: root.plansState.openUpgrade()
                }
            }
        }
    }
}
