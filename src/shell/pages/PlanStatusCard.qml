import QtQuick
import QtQuick.Controls
import Korvinet

// The card of plan time or data left; a tap shows the other side.
AbstractButton {
    id: card
    property PlanStatusCardState cardState
    readonly property bool sibling: cardState ? cardState.sibling : false
    readonly property color textColor: card.activeFocus ? "black" : (sibling ? "black" : "white")
    readonly property real textSize: sibling ? 8 : 10
    focusPolicy: Qt.StrongFocus
    padding: sibling ? 2 : 4
    topPadding: sibling ? 6 : 4
    bottomPadding: sibling ? 6 : 4
    onClicked: if (cardState) cardState.toggle()

    background: Rectangle {
        radius: 8
        color: card.activeFocus ? AppTheme.focusColor : (card.down ? Qt.rgba(0.5, 0.5, 0.5, 0.15) : "transparent")
    }

    // Main brand: the icon left of the texts; sibling brand: above them.
    contentItem: Grid {
        columns: card.sibling ? 1 : 2
        spacing: card.sibling ? 2 : 6
        horizontalItemAlignment: Grid.AlignHCenter
        verticalItemAlignment: Grid.AlignVCenter
        Text {
            objectName: "planCardIcon"
            font.family: AppTheme.iconFamily
            font.pixelSize: card.sibling ? 22 : 24
            text: card.cardState ? card.cardState.iconGlyph : ""
            textFormat: Text.PlainText
            color: card.textColor
        }
        Item {
            width: Math.max(card.sibling ? 40 : 100, texts.implicitWidth)
            height: texts.implicitHeight
            Column {
                id: texts
                anchors.centerIn: parent
                spacing: 1
                Label {
                    objectName: "planCardTitle"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: card.cardState ? card.cardState.title : ""
                    textFormat: Text.PlainText
                    color: card.textColor
                    font.pixelSize: card.textSize
                }
                Label {
                    objectName: "planCardValue"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: card.cardState ? card.cardState.value : ""
                    textFormat: Text.PlainText
                    color: card.cardState && card.cardState.valueRed ? "#F44336" : card.textColor
                    font.pixelSize: card.textSize
                    font.bold: true
                }
            }
        }
    }
}
