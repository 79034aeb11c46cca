import QtQuick
import QtQuick.Layouts
import Korvinet

// The main brand's card: fully rounded ends over the theme's plan picture,
// badge, name, duration and a price block on its own picture.
Item {
    id: root
    property var card
    property bool vip: false
    property color accent: AppTheme.accentColor
    readonly property bool selected: card ? card.selected : false
    implicitWidth: 360
    implicitHeight: face.height + topRoom
    readonly property real topRoom: card && card.position === 0 ? 26 : 8

    Rectangle {
        id: face
        y: root.topRoom
        width: root.width
        height: Math.max(78, row.implicitHeight + 20)
        radius: height / 2
        color: "white"
        border.width: 4
        border.color: root.selected ? root.accent : "white"
        clip: true
        FutureAssetImage {
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 4
            height: parent.height - 8
            fallbackToIcon: false
            pathTemplate: "assets/images/themes/korvinet/plan_bg" + (root.vip ? "_vip" : "") + ".png"
        }
        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 18
            anchors.rightMargin: 10
            spacing: 8
            PlanBadge {
                kind: root.vip ? "vip" : "regular"
                implicitWidth: 40
                implicitHeight: 53.5
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1
                Text { Layout.fillWidth: true; elide: Text.ElideRight; textFormat: Text.PlainText; text: root.card ? root.card.name : ""; color: root.accent; font.pixelSize: 16; font.bold: true }
                Text { textFormat: Text.PlainText; text: root.card ? root.card.dataText : ""; color: "black"; font.pixelSize: 12; font.bold: true }
                Text { textFormat: Text.PlainText; text: root.card ? root.card.devicesText : ""; color: "black"; font.pixelSize: 12; font.bold: true }
            }
            ColumnLayout {
                spacing: 1
                RowLayout {
                    StruckText { textFormat: Text.PlainText; text: root.card ? root.card.struckDays : ""; color: "#757575"; lineColor: "#424242"; visible: text !== "" }
                    Text { textFormat: Text.PlainText; text: root.card ? root.card.durationText : ""; color: root.accent; font.pixelSize: 16; font.bold: true }
                }
                Text { visible: text !== ""; textFormat: Text.PlainText; text: root.card ? root.card.bonusText : ""; color: "black"; font.pixelSize: 12; font.bold: true }
            }
            Item {
                implicitWidth: Math.max(76, priceColumn.implicitWidth + 16)
                implicitHeight: 58
                Rectangle {
                    // Stands in while the picture is missing.
                    anchors.fill: parent
                    radius: height / 2
                    color: root.accent
                    visible: !priceImage.found
                }
                FutureAssetImage {
                    id: priceImage
                    anchors.fill: parent
                    fallbackToIcon: false
                    tint: root.accent
                    pathTemplate: "assets/images/themes/korvinet/plan_price_bg.png"
                }
                ColumnLayout {
                    id: priceColumn
                    anchors.centerIn: parent
                    spacing: 0
                    Text { Layout.alignment: Qt.AlignHCenter; textFormat: Text.PlainText; text: root.card ? root.card.priceText : ""; color: "white"; font.pixelSize: 18; font.bold: true }
                    StruckText { Layout.alignment: Qt.AlignHCenter; textFormat: Text.PlainText; text: root.card ? root.card.listPriceText : ""; color: "#E0E0E0"; lineColor: "#9E9E9E"; visible: text !== "" }
                }
            }
        }
    }
    Rectangle {
        // The flag at the top-right corner.
        visible: root.card && root.card.showBadge
        anchors.right: parent.right
        anchors.rightMargin: 30
        y: root.topRoom - height / 2
        width: flagText.implicitWidth + 14
        height: 20
        radius: 4
        color: root.card && root.card.recommended ? (AppTheme.isSibling ? "#EB363A" : "#F76525") : "#A21327"
        Text {
            id: flagText
            anchors.centerIn: parent
            text: root.card ? root.card.badgeText : ""
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 10
            font.bold: true
        }
    }
}
