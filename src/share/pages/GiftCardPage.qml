import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// One gift card as a poster; while it is not redeemed, the panels to
// personalise, save, share and mail it; the card's dates and redeemer below.
AppPage {
    id: page
    objectName: "giftCardPage"
    property GiftCardPageState pageState
    readonly property var info: pageState ? pageState.info : ({})
    titleText: pageState ? pageState.title : ""
    Component.onCompleted: if (pageState) pageState.pageItem = page

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth

        Column {
            width: scroller.availableWidth
            padding: 20
            spacing: 16
            readonly property real innerWidth: Math.min(width - 40, 480)

            PosterCard {
                id: poster
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.innerWidth
                cardState: page.pageState ? page.pageState.poster : null
                Component.onCompleted: if (page.pageState) page.pageState.captureItem = poster
            }
            PersonalizePanel {
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.innerWidth
                visible: page.pageState ? page.pageState.unused : false
                panelState: page.pageState ? page.pageState.personalize : null
                accentColor: page.pageState ? page.pageState.poster.accentColor : AppTheme.accentColor
            }
            PosterActionsPanel {
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.innerWidth
                visible: page.pageState ? page.pageState.unused : false
                panelState: page.pageState ? page.pageState.actions : null
                accentColor: page.pageState ? page.pageState.poster.accentColor : AppTheme.accentColor
            }

            Rectangle {
                objectName: "giftInfoCard"
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.innerWidth
                visible: page.info.show === true
                implicitHeight: infoColumn.implicitHeight + 24
                height: implicitHeight
                radius: 12
                color: AppTheme.cardColor
                border.color: AppTheme.cardEdgeColor

                ColumnLayout {
                    id: infoColumn
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 10

                    Rectangle {
                        objectName: "giftExpiryBox"
                        visible: page.info.showExpiry === true
                        Layout.fillWidth: true
                        implicitHeight: expiryRow.implicitHeight + 20
                        radius: 8
                        color: Qt.rgba(0.984, 0.753, 0.176, 0.10)
                        border.color: "#FBC02D"
                        RowLayout {
                            id: expiryRow
                            x: 10
                            y: 10
                            width: parent.width - 20
                            Glyph { name: "event"; size: 22; color: "#FBC02D" }
                            ColumnLayout {
                                Layout.fillWidth: true
                                Label { textFormat: Text.PlainText; text: page.info.expiryLabel || ""; font.bold: true; font.pixelSize: 18; color: AppTheme.textColor; wrapMode: Text.Wrap; Layout.fillWidth: true }
                                Label { textFormat: Text.PlainText; text: page.info.expiryDate || ""; color: AppTheme.textColor }
                            }
                        }
                    }

                    Rectangle {
                        objectName: "giftUsedBox"
                        visible: page.info.used === true
                        Layout.fillWidth: true
                        implicitHeight: usedRow.implicitHeight + 20
                        radius: 8
                        color: Qt.rgba(0.62, 0.62, 0.62, 0.40)
                        RowLayout {
                            id: usedRow
                            x: 10
                            y: 10
                            width: parent.width - 20
                            Glyph { name: "check_circle"; size: 22; color: AppTheme.textColor }
                            ColumnLayout {
                                Layout.fillWidth: true
                                Label { textFormat: Text.PlainText; text: page.info.usedTitle || ""; font.bold: true; font.pixelSize: 18; color: AppTheme.textColor; wrapMode: Text.Wrap; Layout.fillWidth: true }
                                Label { visible: text !== ""; textFormat: Text.PlainText; text: page.info.usedSubtitle || ""; color: AppTheme.textColor; wrapMode: Text.Wrap; Layout.fillWidth: true }
                            }
                        }
                    }
                    Label {
                        objectName: "giftRedeemer"
                        visible: page.info.used === true && (page.info.redeemer || "") !== ""
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        color: AppTheme.textColor
                        text: (page.info.redeemerLabel || "") + ": " + (page.info.redeemer || "")
                        textFormat: Text.PlainText
                    }
                    Label {
                        visible: page.info.used === true && (page.info.redeemedDate || "") !== ""
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        color: AppTheme.textColor
                        text: (page.info.redeemedLabel || "") + ": " + (page.info.redeemedDate || "")
                        textFormat: Text.PlainText
                    }
                    Rectangle {
                        visible: (page.info.createdDate || "") !== "" && (page.info.used === true || page.info.showExpiry === true)
                        Layout.fillWidth: true; height: 1; color: AppTheme.cardEdgeColor
                    }
                    Label {
                        visible: (page.info.createdDate || "") !== ""
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        color: AppTheme.textColor
                        text: (page.info.createdLabel || "") + ": " + (page.info.createdDate || "")
                        textFormat: Text.PlainText
                    }
                }
            }
        }
    }
}
