import QtQuick
import QtQuick.Controls
import Korvinet

// One row of a menu: leading icon, title, trailing text and a trailing icon
// (a forward chevron unless another is given).
ItemDelegate {
    id: tile
    property string title
    property string trailingText
    property color tileColor: "transparent"
    property real fontSize: 0
    property string leadingIcon
    property string trailingIcon
    // Glyph texts, used in place of the icon names when given.
    property string leadingGlyph
    property string trailingGlyph
    property real tileScale: 1
    signal tapped
    readonly property color titleColor: tileColor.a > 0 ? tileColor : AppTheme.listTileTextColor
    readonly property color secondaryColor: tileColor.a > 0 ? tileColor : AppTheme.menuSecondaryColor

    width: parent ? parent.width : 300
    implicitHeight: Math.max(48, 48 * tileScale)
    leftPadding: 16
    rightPadding: 12
    onClicked: tile.tapped()

    contentItem: Row {
        spacing: 16
        Glyph {
            anchors.verticalCenter: parent.verticalCenter
            visible: tile.leadingIcon !== "" || tile.leadingGlyph !== ""
            name: tile.leadingIcon
            text: tile.leadingGlyph !== "" ? tile.leadingGlyph : AppTheme.glyph(tile.leadingIcon)
            size: 24 * tile.tileScale
            color: tile.secondaryColor
        }
        Text {
            objectName: "menuTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: tile.availableWidth - x - trailing.width - 8
            text: tile.title
            textFormat: Text.PlainText
            font.family: AppTheme.fontFamily
            font.pixelSize: tile.fontSize > 0 ? tile.fontSize : 14 * tile.tileScale
            color: tile.titleColor
            elide: Text.ElideRight
            opacity: tile.enabled ? 1 : 0.5
        }
    }
    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: tile.rightPadding
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: tile.trailingText !== ""
            text: tile.trailingText
            textFormat: Text.PlainText
            font.family: AppTheme.fontFamily
            font.pixelSize: 13 * tile.tileScale
            color: tile.secondaryColor
        }
        Glyph {
            objectName: "menuTrailingIcon"
            anchors.verticalCenter: parent.verticalCenter
            name: tile.trailingIcon !== "" ? tile.trailingIcon : "chevron_right"
            text: tile.trailingGlyph !== "" ? tile.trailingGlyph : AppTheme.glyph(name)
            size: 24 * tile.tileScale
            color: tile.secondaryColor
            rotation: tile.LayoutMirroring.enabled ? 180 : 0
        }
    }
    background: Rectangle {
        objectName: "menuTileBackground"
        radius: AppTheme.listTileRadius
        color: tile.down ? AppTheme.focusColor : (tile.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.08) : "transparent")
    }
}
