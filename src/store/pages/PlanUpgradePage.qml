import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// The upgrade: the current order, the plan to move to with its devices, the
// trade-in and the difference; or why the plan cannot be upgraded.
AppPage {
    id: page
    property PlanUpgradePageState pageState

    titleText: pageState ? pageState.labels.plan_upgrade_title : ""

    ProgressBar {
        anchors.left: parent.left
        anchors.right: parent.right
        indeterminate: true
        visible: page.pageState && page.pageState.showProgress
        z: 1
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            objectName: "notUpgradeableView"
            visible: page.pageState && !page.pageState.upgradeable
            width: Math.min(scroller.availableWidth - 40, 520)
            x: (scroller.availableWidth - width) / 2
            y: 40
            spacing: 14
            Label { Layout.alignment: Qt.AlignHCenter; textFormat: Text.PlainText; text: page.pageState ? page.pageState.labels.plan_not_upgradeable : ""; color: AppTheme.accentColor; font.pixelSize: 20; font.bold: true }
            Label { Layout.alignment: Qt.AlignHCenter; visible: page.pageState && page.pageState.expired; textFormat: Text.PlainText; text: page.pageState ? page.pageState.labels.plan_expired_title : ""; color: "red"; font.pixelSize: 16 }
            Label { Layout.fillWidth: true; wrapMode: Text.Wrap; horizontalAlignment: Text.AlignHCenter; textFormat: Text.PlainText; text: page.pageState ? page.pageState.labels.message : ""; color: AppTheme.textColor }
            AppButton {
                objectName: "notUpgradeableButton"
                Layout.fillWidth: true
                text: page.pageState ? page.pageState.labels.button : ""
                onClicked: page.pageState.openStore()
            }
        }

        ColumnLayout {
            objectName: "upgradeView"
            visible: page.pageState && page.pageState.upgradeable && page.pageState.hasCurrentOrder
            width: Math.min(scroller.availableWidth - 40, 520)
            x: (scroller.availableWidth - width) / 2
            y: 16
            spacing: 8
            Label { textFormat: Text.PlainText; text: page.pageState ? page.pageState.labels.plan_current : ""; font.bold: true; font.pixelSize: 16; color: AppTheme.accentColor }
            Label { textFormat: Text.PlainText; text: page.pageState ? page.pageState.currentName : ""; color: AppTheme.textColor; font.pixelSize: 15 }
            Label { Layout.fillWidth: true; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: page.pageState ? page.pageState.currentDetail : ""; color: AppTheme.textColor }
            Label { objectName: "tradeInText"; textFormat: Text.PlainText; text: page.pageState ? page.pageState.tradeInText : ""; color: AppTheme.textColor }
            Label { Layout.fillWidth: true; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: page.pageState ? page.pageState.labels.plan_trade_in_amount_msg : ""; color: AppTheme.textColor; font.pixelSize: 11; opacity: 0.8 }
            Label { Layout.topMargin: 8; textFormat: Text.PlainText; text: page.pageState ? page.pageState.labels.plan_new : ""; font.bold: true; font.pixelSize: 16; color: AppTheme.accentColor }
            ComboBox {
                id: choice
                objectName: "targetPlanChoice"
                Layout.fillWidth: true
                enabled: page.pageState && !page.pageState.loading
                model: page.pageState ? page.pageState.candidateTexts : []
                currentIndex: page.pageState ? page.pageState.targetIndex : -1
                onActivated: (index) => page.pageState.chooseCandidate(index)
                contentItem: RowLayout {
                    spacing: 6
                    PlanBadge { kind: page.pageState && page.pageState.targetVip ? "vip" : "regular"; implicitWidth: 24; implicitHeight: 24; Layout.leftMargin: 8 }
                    Label {
                        Layout.fillWidth: true
                        text: choice.displayText
                        textFormat: Text.PlainText
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        color: page.pageState && page.pageState.targetVip ? "#F6814C" : AppTheme.accentColor
                    }
                }
                delegate: ItemDelegate {
                    required property int index
                    required property string modelData
                    width: choice.width
                    contentItem: RowLayout {
                        spacing: 6
                        PlanBadge { kind: page.pageState && page.pageState.candidateVip[index] ? "vip" : "regular"; implicitWidth: 24; implicitHeight: 24 }
                        Label { Layout.fillWidth: true; textFormat: Text.PlainText; text: modelData; maximumLineCount: 2; wrapMode: Text.Wrap; elide: Text.ElideRight }
                    }
                }
            }
            ColumnLayout {
                visible: page.pageState && page.pageState.hasTarget
                Layout.fillWidth: true
                spacing: 6
                RowLayout {
                    Label { textFormat: Text.PlainText; text: page.pageState ? page.pageState.deviceLabel : ""; color: AppTheme.textColor }
                    ToolButton {
                        objectName: "upgradeRemoveDevice"
                        enabled: page.pageState && page.pageState.canRemoveDevice
                        contentItem: Text { font.family: AppTheme.iconFamily; font.pixelSize: 20; textFormat: Text.PlainText; text: String.fromCodePoint(0xe15b); color: parent.enabled ? AppTheme.accentColor : "#9E9E9E"; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                        onClicked: page.pageState.removeDevice()
                    }
                    Label { objectName: "upgradeDevices"; textFormat: Text.PlainText; text: page.pageState ? page.pageState.devices : ""; font.bold: true; color: AppTheme.textColor }
                    ToolButton {
                        objectName: "upgradeAddDevice"
                        enabled: page.pageState && page.pageState.canAddDevice
                        contentItem: Text { font.family: AppTheme.iconFamily; font.pixelSize: 20; textFormat: Text.PlainText; text: String.fromCodePoint(0xe145); color: parent.enabled ? AppTheme.accentColor : "#9E9E9E"; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                        onClicked: page.pageState.addDevice()
                    }
                }
                Label { textFormat: Text.PlainText; text: page.pageState ? page.pageState.totalText : ""; color: AppTheme.textColor }
                RowLayout {
                    Label { objectName: "differenceText"; textFormat: Text.PlainText; text: page.pageState ? page.pageState.differenceText : ""; font.bold: true; color: AppTheme.textColor }
                    BusyIndicator { implicitWidth: 18; implicitHeight: 18; running: visible; visible: page.pageState && page.pageState.loading }
                }
                Label { Layout.fillWidth: true; wrapMode: Text.Wrap; visible: text !== ""; textFormat: Text.PlainText; text: page.pageState ? page.pageState.labels.checkout_msg : ""; font.pixelSize: 11; color: AppTheme.textColor }
                Label { objectName: "minAmountText"; Layout.fillWidth: true; wrapMode: Text.Wrap; visible: text !== ""; textFormat: Text.PlainText; text: page.pageState ? page.pageState.minAmountText : ""; font.pixelSize: 11; color: "#FF9800" }
                AppButton {
                    objectName: "upgradeButton"
                    Layout.fillWidth: true
                    enabled: page.pageState && page.pageState.canUpgrade
                    text: page.pageState ? page.pageState.labels.upgrade : ""
                    onClicked: page.pageState.upgradePressed()
                }
            }
        }
    }
}
