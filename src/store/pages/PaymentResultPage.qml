import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// How a payment ended, in green when paid and red otherwise. The back
// button leads home.
AppPage {
    id: page
    property PaymentResultPageState pageState
    readonly property color pageColor: pageState && pageState.successful ? "#0EBA6C" : "#F44336"

    titleText: pageState ? pageState.title : ""
    leading: Component {
        ToolButton {
            objectName: "resultBackButton"
            contentItem: Glyph { name: "chevron_right"; rotation: 180; color: AppTheme.primaryColor }
            onClicked: page.pageState.goHome()
        }
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            id: body
            width: scroller.availableWidth
            y: Math.max(0, (scroller.availableHeight - implicitHeight) / 2)
            spacing: 16
            readonly property real textWidth: Math.min(width - 40, 520)

            Glyph {
                objectName: page.pageState && page.pageState.successful ? "successIcon" : "errorIcon"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 20
                name: page.pageState && page.pageState.successful ? "check_circle" : "error"
                size: 80
                color: page.pageColor
            }
            Label {
                objectName: "resultMessage"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: body.textWidth
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 22
                font.bold: true
                color: page.pageColor
                text: page.pageState ? page.pageState.message : ""
                textFormat: Text.PlainText
            }
            Label {
                objectName: "resultDescription"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: body.textWidth
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: AppTheme.textColor
                text: page.pageState ? page.pageState.description : ""
                textFormat: Text.PlainText
            }
            AppButton {
                objectName: "accountRedirectButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 10
                text: page.pageState ? page.pageState.accountLabel : ""
                icon.source: ""
                contentItem: Row {
                    spacing: 8
                    Glyph { name: "person_outline"; size: 20; color: parent.parent.look.foreground; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: parent.parent.text
                        textFormat: Text.PlainText
                        font: parent.parent.font
                        color: parent.parent.look.foreground
                    }
                }
                onClicked: page.pageState.openAccount()
            }
            AppButton {
                objectName: "paymentInquiryButton"
                visible: page.pageState && page.pageState.showInquiry
                Layout.alignment: Qt.AlignHCenter
                kind: "app"
                text: page.pageState ? page.pageState.inquiryLabel : ""
                onClicked: page.pageState.openInquiry()
            }
            Item { implicitHeight: 20 }
        }
    }
}
