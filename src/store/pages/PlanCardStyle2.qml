import QtQuick
import QtQuick.Layouts
import Korvinet

// The sibling brand's card: the plan's facts on the left, a price block in
// the accent colour in the middle, the badge on the right.
Rectangle {
    id: root
    property var card
    property bool vip: false
    property color accent: AppTheme.accentColor
    readonly property bool selected: card ? card.selected : false
    implicitWidth: 360
    implicitHeight: Math.max(96, row.implicitHeight + 20)
    radius: 12
    color: "white"
    border.width: 4
    border.color: selected ? accent : "white"
    clip: true
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text { Layout.fillWidth: true; elide: Text.ElideRight; textFormat: Text.PlainText; text: root.card ? root.card.name : ""; color: root.accent; font.pixelSize: 16; font.bold: true }
            Text { Layout.fillWidth: true; elide: Text.ElideRight; textFormat: Text.PlainText; text: root.card ? root.card.devicesText + "  " + root.card.dataText : ""; color: "black"; font.pixelSize: 11 }
            RowLayout {
                Text { textFormat: Text.PlainText; text: root.card ? root.card.durationText : ""; color: root.accent; font.pixelSize: 16; font.bold: true }
                StruckText { textFormat: Text.PlainText; text: root.card ? root.card.struckDays : ""; color: "#757575"; lineColor: "#424242"; visible: text !== "" }
                Text { visible: text !== ""; textFormat: Text.PlainText; text: root.card ? root.card.unitPriceText : ""; color: root.accent; font.pixelSize: 12 }
            }
            Text { visible: text !== ""; textFormat: Text.PlainText; text: root.card ? root.card.bonusText : ""; color: "black"; font.pixelSize: 12 }
        }
        Rectangle {
            Layout.preferredWidth: 100
            Layout.preferredHeight: 70
            radius: 8
            color: root.accent
            ColumnLayout {
                anchors.centerIn: parent
                spacing: 0
                Text { Layout.alignment: Qt.AlignHCenter; textFormat: Text.PlainText; text: root.card ? root.card.priceText : ""; color: "white"; font.pixelSize: 18; font.bold: true }
                StruckText { Layout.alignment: Qt.AlignHCenter; textFormat: Text.PlainText; text: root.card ? root.card.listPriceText : ""; color: "#EEEEEE"; lineColor: "#9E9E9E"; visible: text !== "" }
                Text { Layout.alignment: Qt.AlignHCenter; visible: root.card && root.card.showDiscount; textFormat: Text.PlainText; text: root.card ? root.card.discountLabel : ""; color: "white"; font.pixelSize: 14; font.bold: true }
            }
        }
        PlanBadge {
            kind: root.vip ? "vip" : "regular"
            implicitWidth: 48
            implicitHeight: 63.5
        }
    }
    PlanRibbon {
        anchors.top: parent.top
        anchors.right: parent.right
        visible: root.card && root.card.showBadge
        text: root.card ? root.card.badgeText : ""
        fill: AppTheme.isSibling ? "#EB363A" : "#F76525"
        textColor: "#F9F8F3"
        textSize: 11
    }
}
