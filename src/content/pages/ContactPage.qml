import QtQuick
import QtQuick.Controls
import Korvinet

// The ways to reach the service, as tiles that wrap; the last row keeps the
// columns of the rows above.
AppPage {
    id: page
    property SupportMenuPageState pageState
    readonly property color plainColor: AppTheme.isSibling ? "black" : "white"
    readonly property real tileWidth: pageState ? pageState.tileWidth : 120

    titleText: pageState ? pageState.text("contact_title") : ""

    ArrowScrollView {
        id: scroller
        anchors.fill: parent
        padding: 10

        Flow {
            id: grid
            objectName: "contactGrid"
            width: scroller.width - 2 * scroller.padding
            // Tiles spread evenly across each row.
            readonly property int perRow: Math.max(1, Math.floor(width / (page.tileWidth + 30)))
            readonly property real gap: Math.max(0, (width - perRow * page.tileWidth) / perRow)
            readonly property real rowGap: page.pageState ? page.pageState.rowSpacing : 30

            Repeater {
                model: page.pageState ? page.pageState.contactItems : []
                delegate: Item {
                    required property var modelData
                    required property int index
                    width: page.tileWidth + grid.gap
                    // Rows are apart by the configured gap.
                    height: tileColumn.implicitHeight + grid.rowGap
                    Column {
                        id: tileColumn
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: page.tileWidth
                        spacing: 8
                        readonly property color tint: modelData.color && modelData.color.a > 0 ? modelData.color : AppTheme.primaryColor
                        AbstractButton {
                            objectName: "contactTile_" + modelData.route
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 64
                            height: 64
                            enabled: modelData.enabled
                            opacity: enabled ? 1 : 0.4
                            onClicked: page.pageState.tap(modelData)
                            background: Rectangle {
                                radius: AppTheme.isSibling ? 12 : 50
                                color: AppTheme.isSibling ? "transparent" : "white"
                                border.color: tileColumn.tint
                                border.width: 1
                            }
                            contentItem: Text {
                                text: modelData.glyph
                                textFormat: Text.PlainText
                                font.family: AppTheme.iconFamily
                                font.pixelSize: 30
                                color: tileColumn.tint
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                        }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: modelData.title
                            textFormat: Text.PlainText
                            font.family: AppTheme.fontFamily
                            font.pixelSize: modelData.fontSize
                            font.bold: true
                            color: page.plainColor
                        }
                    }
                }
            }
            // Four empty boxes keep the last row's tiles in the columns above.
            Repeater {
                model: 4
                delegate: Item { width: page.tileWidth + grid.gap; height: 0 }
            }
        }
    }
    Component.onCompleted: if (pageState) pageState.startContactPage()
}
