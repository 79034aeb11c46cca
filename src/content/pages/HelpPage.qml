import QtQuick
import QtQuick.Controls
import Korvinet

// The help menu: one card per group of the remote configuration.
AppPage {
    id: page
    property SupportMenuPageState pageState

    titleText: pageState ? pageState.text("help_title") : ""

    ArrowScrollView {
        id: scroller
        anchors.fill: parent
        padding: 10

        Column {
            width: scroller.width - 2 * scroller.padding
            spacing: 10
            Repeater {
                model: page.pageState ? page.pageState.helpGroups : []
                delegate: MenuGroup {
                    id: group
                    required property var modelData
                    Repeater {
                        model: group.modelData
                        delegate: MenuItemTile {
                            required property var modelData
                            objectName: "helpItem_" + modelData.route
                            width: group.width
                            title: modelData.title
                            leadingGlyph: modelData.glyph
                            trailingGlyph: modelData.trailingGlyph
                            tileColor: modelData.color
                            fontSize: modelData.fontSize
                            tileScale: page.pageState.fontScale
                            enabled: modelData.enabled
                            onTapped: page.pageState.tap(modelData)
                        }
                    }
                }
            }
        }
    }
}
