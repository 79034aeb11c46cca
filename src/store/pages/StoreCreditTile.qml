import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// One store credit: its number and plan on the left, its state and date on
// the right; the whole face opens the gift card page. Focused: a border in
// the brand colour.
AbstractButton {
    id: tile
    required property int index
    required property string number
    required property string planName
    required property string stateLabel
    required property string dateLine
    required property bool unused
    required property bool showPlanRow
    signal open()

    readonly property color brand: AppTheme.isSibling ? "#F8B500" : "#0EBA6C"
    objectName: "creditTile_" + number
    focusPolicy: Qt.StrongFocus
    implicitHeight: content.implicitHeight + 24
    onClicked: tile.open()

    background: Rectangle {
        objectName: "creditTileFace"
        radius: 12
        color: AppTheme.cardColor
        border.width: tile.activeFocus ? 2 : 1
        border.color: tile.activeFocus ? tile.brand : AppTheme.cardEdgeColor
    }
    contentItem: RowLayout {
        id: content
        spacing: 8
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            spacing: 4
            Text {
                text: tile.number
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 16
                font.bold: true
                color: AppTheme.textColor
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            RowLayout {
                visible: tile.showPlanRow
                spacing: 4
                Glyph { name: "calendar_today"; size: 16; color: AppTheme.isSibling ? "#F8B500" : "white" }
                Text {
                    text: tile.planName
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 13
                    color: AppTheme.textColor
                }
            }
        }
        ColumnLayout {
            Layout.rightMargin: 12
            spacing: 4
            Rectangle {
                objectName: "creditStateLabel"
                Layout.alignment: Qt.AlignRight
                radius: 12
                implicitWidth: stateText.implicitWidth + 16
                implicitHeight: stateText.implicitHeight + 6
                color: tile.unused ? Qt.rgba(tile.brand.r, tile.brand.g, tile.brand.b, 0.25) : Qt.rgba(0.5, 0.5, 0.5, 0.4)
                border.width: 1
                border.color: tile.unused ? tile.brand : "grey"
                Text {
                    id: stateText
                    anchors.centerIn: parent
                    text: tile.stateLabel
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: tile.unused ? tile.brand : (AppTheme.isSibling ? "black" : Qt.rgba(1, 1, 1, 0.7))
                }
            }
            Text {
                visible: tile.dateLine !== ""
                Layout.alignment: Qt.AlignRight
                text: tile.dateLine
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 12
                color: AppTheme.textColor
            }
        }
    }
}
