import QtQuick
import QtQuick.Layouts
import Korvinet

// The bottom bar: one item per entry, the selected one in the accent colour,
// the others in grey. Under two entries it takes no room at all.
Rectangle {
    id: bar
    property bool shown: true
    property var items: []
    property int currentIndex: 0
    property color selectedColor: AppTheme.accentColor
    signal tapped(int index)

    visible: shown && items.length >= 2
    height: visible ? 60 : 0
    color: AppTheme.cardColor

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: AppTheme.cardEdgeColor
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Repeater {
            model: bar.visible ? bar.items : []
            delegate: Item {
                id: cell
                required property var modelData
                required property int index
                readonly property color tint: index === bar.currentIndex ? bar.selectedColor : "#757575"
                objectName: "bottomNavItem_" + modelData.route
                Layout.fillWidth: true
                Layout.fillHeight: true

                Column {
                    anchors.centerIn: parent
                    spacing: 2
                    Image {
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: cell.modelData.asset !== ""
                        source: cell.modelData.asset
                        height: visible ? 25 : 0
                        width: visible ? 25 : 0
                        fillMode: Image.PreserveAspectFit
                        sourceSize.height: 25
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: cell.modelData.asset === ""
                        font.family: AppTheme.iconFamily
                        font.pixelSize: 24
                        text: cell.modelData.glyph
                        textFormat: Text.PlainText
                        color: cell.tint
                        transform: Scale {
                            origin.x: 12
                            xScale: cell.modelData.mirrored && Qt.application.layoutDirection === Qt.RightToLeft ? -1 : 1
                        }
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(implicitWidth, cell.width - 4)
                        text: cell.modelData.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignHCenter
                        color: cell.tint
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 12
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: bar.tapped(cell.index)
                }
            }
        }
    }
}
