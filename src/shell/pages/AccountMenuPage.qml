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
                    model: page.pageState ? page.pageState.groupCount : 0
                    delegate: MenuGroup {
                        id: card
                        required property int index
                        objectName: "accountMenuGroup_" + index
                        width: column.width
                        Repeater {
                            model: page.pageState ? page.pageState.rows : null
                            delegate: Loader {
                                id: rowLoader
                                required property int index
                                required property bool gap
                                required property int group
                                required property string key
                                required property string title
                                required property string trailingText
                                required property string glyph
                                required property string trailingGlyph
                                required property color rowColor
                                required property real fontSize
                                required property bool rowEnabled
                                width: card.width
                                active: !gap && group === card.index
                                visible: active
                                sourceComponent: MenuItemTile {
                                    objectName: rowLoader.key
                                    width: rowLoader.width
                                    title: rowLoader.title
                                    trailingText: rowLoader.trailingText
                                    leadingGlyph: rowLoader.glyph
                                    trailingGlyph: rowLoader.trailingGlyph
                                    tileColor: rowLoader.rowEnabled ? rowLoader.rowColor : "#9E9E9E"
                                    fontSize: rowLoader.fontSize
                                    tileScale: page.pageState ? page.pageState.fontScale : 1
                                    enabled: rowLoader.rowEnabled
                                    onTapped: page.pageState.tapRow(rowLoader.index)
                                }
                            }
                        }
                    }
                }
            }
            Item { width: 1; height: 30 }
        }
    }
}
