import QtQuick
import QtQuick.Controls
import Korvinet

// The side menu: the configured groups in a scroll view with arrows, then a
// divider and the sign-in or sign-out row.
AppPage {
    id: page
    objectName: "menuPage"
    property MenuPageState pageState
    readonly property real fontScale: pageState ? pageState.fontScale : 1
    readonly property real rowSpacing: pageState ? pageState.rowSpacing : 6

    titleView: Component {
        FutureAssetImage {
            objectName: "menuBrandImage"
            height: 30
            width: 160
            fallbackToIcon: false
            pathTemplate: "assets/images/alias/{{source}}/brand{{lang}}.png"
        }
    }

    // Under the transparent top bar too: the picture covers the whole page.
    Image {
        objectName: "menuBackground"
        anchors.fill: parent
        anchors.topMargin: -50
        visible: source.toString() !== ""
        source: page.pageState ? page.pageState.background : ""
        fillMode: Image.PreserveAspectCrop
    }

    Column {
        anchors.fill: parent
        anchors.topMargin: 10
        anchors.bottomMargin: 10

        ArrowScrollView {
            id: scroll
            width: parent.width
            height: parent.height - divider.height - actionRow.height
            Column {
                width: scroll.width
                Repeater {
                    model: page.pageState ? page.pageState.rows : null
                    delegate: Loader {
                        id: rowLoader
                        required property int index
                        required property bool gap
                        required property real gapHeight
                        required property string key
                        required property string title
                        required property string glyph
                        required property bool glyphMirrored
                        required property color rowColor
                        required property real fontSize
                        required property bool rowEnabled
                        width: scroll.width
                        sourceComponent: gap ? gapComponent : rowComponent
                        Component {
                            id: gapComponent
                            Item { objectName: "menuGap"; width: rowLoader.width; height: rowLoader.gapHeight }
                        }
                        Component {
                            id: rowComponent
                            MenuSideRow {
                                objectName: rowLoader.key
                                width: rowLoader.width
                                title: rowLoader.title
                                glyph: rowLoader.glyph
                                glyphMirrored: rowLoader.glyphMirrored
                                rowColor: rowLoader.rowColor
                                fontSize: rowLoader.fontSize
                                iconSize: 24 * page.fontScale
                                spacing: page.rowSpacing
                                linkFailed: !rowLoader.rowEnabled
                                onTapped: page.pageState.tapRow(rowLoader.index)
                            }
                        }
                    }
                }
            }
        }
        Rectangle {
            id: divider
            width: parent.width
            height: 1
            color: page.pageState ? page.pageState.dividerColor : "white"
        }
        MenuSideRow {
            id: actionRow
            objectName: "route_action"
            width: parent.width
            title: page.pageState ? page.pageState.actionTitle : ""
            glyph: page.pageState ? page.pageState.actionGlyph : ""
            rowColor: page.pageState ? page.pageState.primaryColor : AppTheme.primaryColor
            fontSize: 20 * page.fontScale
            iconSize: 24 * page.fontScale
            spacing: page.rowSpacing
            onTapped: page.pageState.tapAction()
        }
    }
}
