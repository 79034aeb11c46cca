import QtQuick
import QtQuick.Controls
import Korvinet

// The drop-down of the rewards forms: the shared field look, a hint while
// nothing is chosen, the chosen item in the accent colour.
ComboBox {
    id: box
    property string hint
    property int chosenIndex: -1
    signal chosen(int index)
    implicitHeight: 44
    currentIndex: chosenIndex
    onActivated: index => box.chosen(index)
    displayText: currentIndex >= 0 ? currentText : hint
    contentItem: Text {
        leftPadding: 12
        rightPadding: box.indicator ? box.indicator.width : 0
        text: box.displayText
        textFormat: Text.PlainText
        font.family: AppTheme.fontFamily
        font.pixelSize: 15
        color: box.currentIndex >= 0 ? "black" : "#8A000000"
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: 4
        color: box.enabled ? "white" : "#E0E0E0"
        border.width: box.activeFocus ? 1.5 : 1
        border.color: "black"
    }
    delegate: ItemDelegate {
        required property int index
        required property string modelData
        width: box.width
        contentItem: Text {
            text: modelData
            textFormat: Text.PlainText
            font.family: AppTheme.fontFamily
            font.pixelSize: 15
            color: index === box.chosenIndex ? RewardStyles.accentColor : "black"
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
        }
    }
}
