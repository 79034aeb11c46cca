import QtQuick
import QtQuick.Layouts
import Korvinet

// The classic card: a coloured panel with the badge, the name and the
// per-day price, then price, duration, devices and traffic.
Rectangle {
    id: root
    property var card
    property bool vip: false
    property color accent: AppTheme.accentColor
    readonly property bool selected: card ? card.selected : false
    readonly property color panelColor: vip ? (selected ? "#F67E46" : "#D86230") : (selected ? "#0FD87D" : "#0EAE65")
    implicitWidth: 340
    implicitHeight: Math.max(100, rows.implicitHeight + 20)
    radius: 20
    color: selected ? root.accent : "transparent"
    Rectangle {
        anchors.fill: parent
        anchors.margins: 3
        radius: 16
        color: root.selected ? "white" : "#DFDFDF"
        clip: true
        RowLayout {
            anchors.fill: parent
            spacing: 10
            Rectangle {
                Layout.preferredWidth: 150
                Layout.fillHeight: true
                Layout.minimumHeight: 100
                radius: 16
                color: root.panelColor
                ColumnLayout {
                    anchors.centerIn: parent
                    width: parent.width - 12
                    spacing: 2
                    PlanBadge {
                        Layout.alignment: Qt.AlignHCenter
                        kind: root.vip ? "vip" : "regular"
                        implicitWidth: 40
                        implicitHeight: 53.5
                    }
                    Text {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: root.card ? root.card.name : ""
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.bold: true
                        color: AppTheme.isSibling ? "black" : "white"
                    }
                    Text {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        visible: text !== ""
                        text: root.card ? root.card.unitPriceText : ""
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        color: AppTheme.isSibling ? "black" : "white"
                    }
                }
            }
            ColumnLayout {
                id: rows
                Layout.fillWidth: true
                spacing: 2
                Text { textFormat: Text.PlainText; text: root.card ? root.card.priceText : ""; color: root.accent; font.pixelSize: 18; font.bold: true }
                StruckText { textFormat: Text.PlainText; text: root.card ? root.card.listPriceText : ""; color: "black"; visible: text !== "" }
                Text { visible: root.card && root.card.showDiscount; textFormat: Text.PlainText; text: root.card ? root.card.discountLabel : ""; font.pixelSize: 11; color: root.accent }
                Rectangle { Layout.fillWidth: true; Layout.rightMargin: 10; height: 1; color: "#BDBDBD" }
                RowLayout {
                    Text { textFormat: Text.PlainText; text: root.card ? root.card.durationText : ""; font.pixelSize: 16; font.bold: true; color: "black" }
                    StruckText { textFormat: Text.PlainText; text: root.card ? root.card.struckDays : ""; color: "black"; visible: text !== "" }
                }
                Text { visible: text !== ""; textFormat: Text.PlainText; text: root.card ? root.card.bonusText : ""; font.pixelSize: 11; color: "black" }
                Text { textFormat: Text.PlainText; text: root.card ? root.card.devicesText : ""; font.pixelSize: 11; color: "black" }
                Text { textFormat: Text.PlainText; text: root.card ? root.card.dataText : ""; font.pixelSize: 11; color: "black" }
            }
        }
        PlanRibbon {
            anchors.top: parent.top
            anchors.right: parent.right
            visible: root.card && root.card.showBadge
            text: root.card ? root.card.badgeText : ""
            fill: root.panelColor
        }
    }
}
