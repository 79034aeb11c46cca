import QtQuick
import QtQuick.Layouts
import Korvinet

// Two tiles: the expiry or the data left (a click switches), and the points.
// Without a `cardState` given it makes its own from the root view's models.
Item {
    id: root
    property MyPlanCardState cardState: ownState
    MyPlanCardState { id: ownState }
    implicitWidth: tiles.implicitWidth
    implicitHeight: tiles.implicitHeight
    Component.onDestruction: if (cardState) cardState.release()

    RowLayout {
        id: tiles
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 12
        Repeater {
            model: 2
            delegate: ThemedTileBox {
                id: tile
                required property int index
                objectName: index === 0 ? "planTile" : "pointsTile"
                implicitWidth: 150
                implicitHeight: 86
                activeFocusOnTab: true
                readonly property color plain: AppTheme.isSibling ? "black" : (tile.activeFocus ? "black" : "white")
                readonly property bool dataTile: index === 0 && root.cardState && root.cardState.showDataLeft
                ColumnLayout {
                    anchors.centerIn: parent
                    spacing: 2
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        font.family: AppTheme.iconFamily
                        font.pixelSize: 22
                        color: tile.plain
                        text: !root.cardState ? "" : (tile.index === 1 ? root.cardState.iconGlyphs.points : (tile.dataTile ? root.cardState.iconGlyphs.data : root.cardState.iconGlyphs.expiry))
                        textFormat: Text.PlainText
                    }
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        color: tile.plain
                        font.pixelSize: 12
                        text: !root.cardState ? "" : (tile.index === 1 ? root.cardState.labels.my_point : (tile.dataTile ? root.cardState.labels.data_left : root.cardState.labels.expiry))
                        textFormat: Text.PlainText
                    }
                    Row {
                        Layout.alignment: Qt.AlignHCenter
                        visible: tile.index === 0 && !tile.dataTile
                        Text { objectName: tile.index === 0 ? "expiryDate" : ""; textFormat: Text.PlainText; text: root.cardState ? root.cardState.expiryDate : ""; font.pixelSize: 12; color: root.cardState && root.cardState.timeOver ? "red" : tile.plain }
                        Text { textFormat: Text.PlainText; text: root.cardState ? root.cardState.expiryTime : ""; font.pixelSize: 10; color: root.cardState && root.cardState.timeOver ? "red" : tile.plain; anchors.baseline: parent.children[0].baseline }
                    }
                    Text {
                        objectName: tile.index === 0 ? "dataLeftText" : ""
                        Layout.alignment: Qt.AlignHCenter
                        visible: tile.dataTile
                        text: root.cardState ? root.cardState.dataText : ""
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: root.cardState && root.cardState.noData ? "red" : tile.plain
                    }
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        visible: tile.index === 1
                        text: root.cardState ? root.cardState.points : ""
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: tile.plain
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        tile.forceActiveFocus()
                        if (tile.index === 0)
                            root.cardState.toggle()
                        else
                            root.cardState.openPoints()
                    }
                }
            }
        }
    }
}
