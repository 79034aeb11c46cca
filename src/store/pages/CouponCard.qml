import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// One coupon: the discount label in a box, the code and its lines, and the
// use button (or the used label). A used coupon is dimmed whole.
Rectangle {
    id: card
    required property int index
    required property string code
    required property string label
    required property string labelFirstLine
    required property string labelRest
    required property bool multiLineLabel
    required property string description
    required property string minimumSpend
    required property string dateLine
    required property bool used
    required property string actionText
    signal use()

    readonly property color brand: AppTheme.isSibling ? "#F8B500" : "#0EBA6C"
    readonly property color lineColor: AppTheme.isSibling ? "black" : Qt.rgba(1, 1, 1, 0.7)
    objectName: "couponCard_" + code
    opacity: used ? 0.5 : 1
    radius: 12
    color: Qt.rgba(brand.r, brand.g, brand.b, 0.15)
    border.width: 1
    border.color: Qt.rgba(brand.r, brand.g, brand.b, 0.5)
    implicitHeight: row.implicitHeight + 24

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        Item {
            Layout.minimumWidth: 64
            Layout.minimumHeight: 64
            Layout.preferredWidth: Math.max(64, labelColumn.implicitWidth)
            visible: card.label !== ""
            Column {
                id: labelColumn
                anchors.centerIn: parent
                Text {
                    objectName: "couponLabel"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: card.labelFirstLine
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: card.multiLineLabel ? 20 : 15
                    font.bold: true
                    color: card.brand
                }
                Text {
                    visible: card.multiLineLabel
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: card.labelRest
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 13
                    font.bold: true
                    color: card.brand
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                text: card.code
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 16
                font.bold: true
                color: AppTheme.isSibling ? "black" : "white"
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            Repeater {
                model: [card.description, card.minimumSpend, card.dateLine]
                delegate: Text {
                    required property string modelData
                    visible: modelData !== ""
                    text: modelData
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 12
                    color: card.lineColor
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                }
            }
        }

        AbstractButton {
            objectName: "couponUseButton"
            visible: !card.used
            implicitWidth: Math.max(80, useText.implicitWidth + 24)
            implicitHeight: 35
            onClicked: card.use()
            contentItem: Text {
                id: useText
                text: card.actionText
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 14
                font.bold: true
                color: card.brand
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: AppTheme.isSibling ? 8 : height / 2
                color: Qt.rgba(card.brand.r, card.brand.g, card.brand.b, 0.15)
                border.width: 1.7
                border.color: card.brand
            }
        }
        Rectangle {
            objectName: "couponUsedLabel"
            visible: card.used
            implicitWidth: usedText.implicitWidth + 20
            implicitHeight: 27
            radius: AppTheme.isSibling ? 8 : 30
            color: Qt.rgba(0.5, 0.5, 0.5, 0.5)
            Text {
                id: usedText
                anchors.centerIn: parent
                text: card.actionText
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 12
                color: AppTheme.isSibling ? "black" : "white"
            }
        }
    }
}
