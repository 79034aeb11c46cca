import QtQuick
import QtQuick.Controls
import Korvinet

// The account menu: the plan badge and greeting, then the configured groups
// as cards with live trailing texts.
AppPage {
    id: page
    objectName: "accountMenuPage"
    property AccountMenuPageState pageState
    titleText: pageState ? pageState.title : ""

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true
        Column {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            PlanBadge {
                objectName: "accountMenuBadge"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 50
                height: 50
                kind: page.pageState ? page.pageState.badgeKind : "free"
            }
            Item { width: 1; height: 5 }
            Text {
                objectName: "accountMenuGreeting"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: page.pageState ? page.pageState.greeting : ""
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 16
                font.bold: true
                color: AppTheme.textColor
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 35 }
            Column {
                width: parent.width
                spacing: 10
                Repeater {
                    model: page.pageState ? page.pageState.groups : []
                    delegate: MenuGroup {
                        id: card
                        required property int index
                        required property var modelData
                        objectName: "accountMenuGroup_" + index
                        width: column.width
                        // Only this group's rows.
                        Repeater {
                            model: card.modelData
                            delegate: MenuItemTile {
                                id: tile
                                required property int index
                                required property string key
                                required title
                                required trailingText
                                required fontSize
                                required property string glyph
                                required property string trailingGlyph
                                required property color rowColor
                                required property bool rowEnabled
                                objectName: key
                                width: card.width
                                leadingGlyph: tile.glyph
                                trailingGlyph: tile.trailingGlyph
                                tileColor: tile.rowEnabled ? tile.rowColor : "#9E9E9E"
                                tileScale: page.pageState ? page.pageState.fontScale : 1
                                enabled: tile.rowEnabled
                                onTapped: page.pageState.tapGroupRow(card.index, tile.index)
                            }
                        }
                    }
                }
            }
            Item { width: 1; height: 30 }
        }
    }
}
