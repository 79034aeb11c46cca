import QtQuick
import QtQuick.Controls
import Korvinet

// One card holding one row: a title, an optional subtitle and an optional
// forward chevron that follows the text direction.
MenuGroup {
    id: card
    property string title
    property string subtitle
    property color titleColor: AppTheme.textColor
    property color subtitleColor: AppTheme.textColor
    property bool chevron: true
    property color chevronColor: AppTheme.textColor
    property real startPadding: 16
    property alias trailing: trailingHolder.data
    signal tapped

    ItemDelegate {
        id: row
        objectName: card.objectName + "_row"
        width: card.width
        leftPadding: card.startPadding
        rightPadding: 12
        topPadding: 10
        bottomPadding: 10
        onClicked: card.tapped()
        contentItem: Item {
            implicitHeight: Math.max(textColumn.implicitHeight, trailingHolder.implicitHeight, 28)
            Column {
                id: textColumn
                anchors.left: parent.left
                anchors.right: trailingHolder.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    objectName: "settingsRowTitle"
                    width: parent.width
                    text: card.title
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 16
                    color: card.titleColor
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "settingsRowSubtitle"
                    width: parent.width
                    visible: card.subtitle !== ""
                    text: card.subtitle
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 14
                    color: card.subtitleColor
                    elide: Text.ElideRight
                }
            }
            Row {
                id: trailingHolder
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                Glyph {
                    objectName: "settingsRowChevron"
                    visible: card.chevron
                    name: "arrow_forward_ios"
                    size: 18
                    color: card.chevronColor
                    rotation: card.LayoutMirroring.enabled ? 180 : 0
                }
            }
        }
        background: Rectangle {
            radius: AppTheme.dialogRadius
            color: row.down ? AppTheme.focusColor : "transparent"
        }
    }
}
