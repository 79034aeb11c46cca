import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// How to pay an order: instructions by method and mode, the QR code or the
// USDT amount and address, the count-down, and the inquiry button.
AppPage {
    id: page
    property PaymentPageState pageState

    titleText: pageState ? pageState.title : ""

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            id: body
            width: scroller.availableWidth
            // Centred, except under the upgrade's order summary.
            y: page.pageState && page.pageState.hasCurrentOrder ? 0 : Math.max(0, (scroller.availableHeight - implicitHeight) / 2)
            spacing: 14
            readonly property real textWidth: Math.min(width - 40, 520)

            Item { implicitHeight: 6 }

            ColumnLayout {
                objectName: "orderSummary"
                visible: page.pageState && page.pageState.hasCurrentOrder
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: body.textWidth
                spacing: 6
                Label {
                    text: page.pageState ? page.pageState.labels.plan_current : ""
                    textFormat: Text.PlainText
                    font.bold: true
                    color: AppTheme.primaryColor
                }
                Label {
                    objectName: "currentOrderLine"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    color: AppTheme.textColor
                    text: page.pageState ? page.pageState.currentOrderLine : ""
                    textFormat: Text.PlainText
                }
                Label {
                    visible: page.pageState && page.pageState.hasUpgradeOrder
                    text: page.pageState ? page.pageState.labels.plan_new : ""
                    textFormat: Text.PlainText
                    font.bold: true
                    color: AppTheme.primaryColor
                }
                Label {
                    objectName: "upgradeOrderLine"
                    visible: page.pageState && page.pageState.hasUpgradeOrder
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    color: AppTheme.textColor
                    text: page.pageState ? page.pageState.upgradeOrderLine : ""
                    textFormat: Text.PlainText
                }
                AppButton {
                    objectName: "cancelUpgradeButton"
                    Layout.alignment: Qt.AlignHCenter
                    kind: "alert"
                    enabled: page.pageState && !page.pageState.cancelling
                    text: page.pageState ? page.pageState.labels.plan_upgrade_cancel : ""
                    onClicked: page.pageState.cancelUpgradePayment()
                }
            }

            Rectangle {
                objectName: "alertBox"
                visible: page.pageState && page.pageState.alertText !== ""
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: body.textWidth
                implicitHeight: alert.implicitHeight + 20
                radius: 8
                color: "#33FF9800"
                border.color: "#FF9800"
                InstructionText {
                owner: page.pageState
                    id: alert
                    x: 10
                    y: 10
                    width: parent.width - 20
                    text: page.pageState ? page.pageState.alertText : ""
                }
            }

            InstructionText {
                owner: page.pageState
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: body.textWidth
                bold: true
                fontSize: 17
                text: page.pageState ? page.pageState.headnoteText : ""
            }

            Label {
                objectName: "usdtAmount"
                visible: page.pageState && page.pageState.isUsdt && page.pageState.usdtAmountText !== ""
                Layout.alignment: Qt.AlignHCenter
                font.pixelSize: 32
                font.bold: true
                color: AppTheme.primaryColor
                text: page.pageState ? page.pageState.usdtAmountText + " USDT" : ""
                textFormat: Text.PlainText
            }

            RowLayout {
                objectName: "usdtAddress"
                visible: page.pageState && page.pageState.isUsdt && page.pageState.payUrl !== ""
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: body.textWidth
                Label {
                    Layout.maximumWidth: body.textWidth - 40
                    wrapMode: Text.WrapAnywhere
                    font.underline: true
                    color: AppTheme.textColor
                    text: page.pageState ? page.pageState.payUrl : ""
                    textFormat: Text.PlainText
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: ClipboardNotice.copy(page, page.pageState.payUrl, page.pageState.payUrl)
                    }
                }
                ToolButton {
                    objectName: "copyPayUrl"
                    contentItem: Glyph { name: "content_copy"; size: 20; color: AppTheme.primaryColor }
                    onClicked: ClipboardNotice.copy(page, page.pageState.payUrl, page.pageState.payUrl)
                }
            }

            QrCodeItem {
                objectName: "payQrCode"
                visible: page.pageState && page.pageState.showQr && !failed
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(200, body.textWidth)
                Layout.preferredHeight: Layout.preferredWidth
                level: "L"
                text: page.pageState && page.pageState.showQr ? page.pageState.payUrl : ""
            }

            ColumnLayout {
                objectName: "pendingIndicator"
                visible: page.pageState && !page.pageState.showQr
                Layout.alignment: Qt.AlignHCenter
                spacing: 10
                ProgressRing {
                    Layout.alignment: Qt.AlignHCenter
                    size: 40
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    color: AppTheme.textColor
                    text: page.pageState ? page.pageState.labels.payment_pending : ""
                    textFormat: Text.PlainText
                }
            }

            // The pay link went to the desktop: open it again, or copy it when no browser took it.
            Label {
                objectName: "payLinkNotOpened"
                visible: page.pageState && page.pageState.linkNotOpened
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: body.textWidth
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: "#F44336"
                text: page.pageState ? page.pageState.labels.payment_link_not_opened : ""
            }
            Flow {
                visible: page.pageState && page.pageState.offerOpenAgain
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: body.textWidth
                spacing: 8
                AppButton {
                    objectName: "openPayLinkAgain"
                    kind: "app"
                    text: page.pageState ? page.pageState.labels.payment_link_open_again : ""
                    onClicked: page.pageState.openPayLinkAgain()
                }
                AppButton {
                    objectName: "copyPayLink"
                    visible: page.pageState && page.pageState.linkNotOpened
                    kind: "app"
                    text: page.pageState ? page.pageState.labels.payment_link_copy : ""
                    onClicked: ClipboardNotice.copy(page, page.pageState.payUrl, page.pageState.payUrl)
                }
            }

            ColumnLayout {
                objectName: "countdown"
                visible: page.pageState && page.pageState.showCountdown
                Layout.alignment: Qt.AlignHCenter
                spacing: 2
                Label {
                    objectName: "countdownText"
                    Layout.alignment: Qt.AlignHCenter
                    font.pixelSize: 28
                    font.bold: true
                    color: "#F44336"
                    text: page.pageState ? page.pageState.countdownText : ""
                    textFormat: Text.PlainText
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    font.pixelSize: 12
                    color: AppTheme.textColor
                    text: page.pageState ? page.pageState.countdownUnit : ""
                    textFormat: Text.PlainText
                }
            }

            InstructionText {
                owner: page.pageState
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: body.textWidth
                text: page.pageState ? page.pageState.descriptionText : ""
            }

            InstructionText {
                owner: page.pageState
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: body.textWidth
                color: "#F44336"
                fontSize: 13
                text: page.pageState ? page.pageState.footnoteText : ""
            }

            AppButton {
                objectName: "paymentInquiryButton"
                visible: page.pageState && page.pageState.showInquiry
                Layout.alignment: Qt.AlignHCenter
                kind: "app"
                text: page.pageState ? page.pageState.inquiryLabel : ""
                onClicked: page.pageState.openPaymentInquiry()
            }

            Item { implicitHeight: 20 }
        }
    }

    Component.onCompleted: if (pageState) pageState.watchFirstFrame(page)
}
