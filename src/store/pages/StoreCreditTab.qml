import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// The store-credit tab: the redeem form, the count of unused credits, the
// information panel where the language has one, and the credit tiles.
Flickable {
    id: tab
    property CouponCenterPageState pageState
    readonly property color brand: AppTheme.isSibling ? "#F8B500" : "#0EBA6C"
    readonly property color infoColor: AppTheme.isSibling ? "#0A8FAF" : "#0DCAF0"
    readonly property int count: pageState ? pageState.credits.count : 0
    contentWidth: width
    contentHeight: column.implicitHeight + 32
    clip: true

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: tab.width - 32
        spacing: 12

        RedeemCodeForm {
            Layout.fillWidth: true
            formState: tab.pageState ? tab.pageState.redeemForm : null
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Qt.rgba(0.5, 0.5, 0.5, 0.4) }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Glyph { name: "redeem"; size: 22; color: AppTheme.isSibling ? "#F8B500" : "white" }
            Text {
                Layout.fillWidth: true
                text: tab.pageState ? tab.pageState.myCardsTitle : ""
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 16
                font.bold: true
                color: AppTheme.textColor
                elide: Text.ElideRight
            }
            Rectangle {
                objectName: "creditCountChip"
                radius: 12
                color: Qt.rgba(0.5, 0.5, 0.5, 0.4)
                implicitWidth: chipText.implicitWidth + 16
                implicitHeight: chipText.implicitHeight + 8
                Text {
                    id: chipText
                    anchors.centerIn: parent
                    text: tab.pageState ? tab.pageState.countChipText : ""
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 12
                    color: AppTheme.textColor
                }
            }
        }
        Rectangle {
            objectName: "creditInfoPanel"
            visible: tab.pageState && tab.pageState.infoText !== ""
            Layout.fillWidth: true
            radius: 12
            color: Qt.rgba(tab.infoColor.r, tab.infoColor.g, tab.infoColor.b, 0.1)
            implicitHeight: infoRow.implicitHeight + 20
            RowLayout {
                id: infoRow
                anchors.fill: parent
                anchors.margins: 10
                spacing: 8
                Glyph { name: "info_outline"; size: 20; color: tab.infoColor; Layout.alignment: Qt.AlignTop }
                Text {
                    Layout.fillWidth: true
                    text: tab.pageState ? tab.pageState.infoText : ""
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 13
                    color: tab.infoColor
                    wrapMode: Text.Wrap
                }
            }
        }
        ProgressBar {
            objectName: "creditsProgress"
            visible: tab.pageState && tab.pageState.creditsLoading && tab.count === 0
            indeterminate: true
            Layout.fillWidth: true
        }
        Text {
            objectName: "creditsEmpty"
            visible: tab.pageState && !tab.pageState.creditsLoading && tab.count === 0
            Layout.fillWidth: true
            text: tab.pageState ? tab.pageState.creditsEmptyText : ""
            textFormat: Text.PlainText
            font.family: AppTheme.fontFamily
            color: AppTheme.textColor
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Repeater {
            model: tab.pageState ? tab.pageState.credits : null
            delegate: StoreCreditTile {
                Layout.fillWidth: true
                onOpen: tab.pageState.openCredit(index)
            }
        }
    }
}
