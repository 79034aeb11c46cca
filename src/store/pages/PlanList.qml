import QtQuick
import QtQuick.Controls
import Korvinet

// The cards of one plan type, wrapping left to right; pulling the list down
// past its header reloads the catalogue.
Flickable {
    id: root
    property PlanListState listState
    readonly property real headerHeight: 60
    readonly property bool headerOpen: listState !== null && listState.refreshState !== ""

    clip: true
    contentWidth: width
    contentHeight: flow.implicitHeight + 32
    topMargin: headerOpen ? headerHeight : 0
    boundsBehavior: Flickable.DragOverBounds
    onDragEnded: if (contentY < -headerHeight && listState) listState.refresh()

    Item {
        objectName: "planRefreshHeader"
        width: root.width
        height: root.headerHeight
        y: -root.headerHeight
        visible: root.headerOpen || root.contentY < 0
        BusyIndicator {
            anchors.centerIn: parent
            width: 25
            height: 25
            running: root.listState !== null && root.listState.refreshState === "loading"
            visible: running
        }
        Row {
            anchors.centerIn: parent
            spacing: 6
            visible: root.listState !== null && (root.listState.refreshState === "success" || root.listState.refreshState === "failed")
            readonly property color tone: root.listState && root.listState.refreshState === "failed" ? "grey" : AppTheme.accentColor
            Text {
                font.family: AppTheme.iconFamily
                font.pixelSize: 20
                text: String.fromCodePoint(root.listState && root.listState.refreshState === "failed" ? 0xe16a : 0xe1f6)
                textFormat: Text.PlainText
                color: parent.tone
            }
            Text {
                objectName: "planRefreshText"
                text: root.listState ? root.listState.refreshText : ""
                textFormat: Text.PlainText
                color: parent.tone
                font.pixelSize: 14
            }
        }
    }

    Flow {
        id: flow
        x: 16
        y: 16
        width: root.width - 32
        spacing: 16
        readonly property real cardWidth: (root.listState && root.listState.tablet) ? 370 : Math.min(width, 420)
        Repeater {
            model: root.listState ? root.listState.cards : null
            delegate: Item {
                id: cell
                required property var model
                required property int index
                objectName: "planCard_" + model.planId
                width: flow.cardWidth
                height: (root.listState && root.listState.tablet) ? 140 : (loader.item ? loader.item.implicitHeight : 0)
                Loader {
                    id: loader
                    width: parent.width
                    sourceComponent: root.listState.cardStyle === 1 ? style1 : (root.listState.cardStyle === 2 ? style2 : style0)
                }
                Component { id: style0; PlanCardStyle0 { card: cell.model; vip: root.listState.vip; accent: root.listState.accentColor; width: cell.width } }
                Component { id: style1; PlanCardStyle1 { card: cell.model; vip: root.listState.vip; accent: root.listState.accentColor; width: cell.width } }
                Component { id: style2; PlanCardStyle2 { card: cell.model; vip: root.listState.vip; accent: root.listState.accentColor; width: cell.width } }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.listState.select(cell.index)
                }
            }
        }
    }
}
