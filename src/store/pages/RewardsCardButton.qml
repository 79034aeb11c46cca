import QtQuick
import QtQuick.Controls
import Korvinet

// The secondary button of the rewards screens (the themed card box).
AbstractButton {
    id: button
    implicitHeight: Math.max(RewardStyles.cardBoxMinHeight, label.implicitHeight + 16)
    implicitWidth: label.implicitWidth + 40
    focusPolicy: Qt.StrongFocus
    contentItem: Text {
        id: label
        text: button.text
        textFormat: Text.PlainText
        font.family: AppTheme.fontFamily
        font.pixelSize: 16
        font.bold: true
        color: RewardStyles.cardTextColor === "#ffffff" || !AppTheme.isSibling ? "white" : "black"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: RewardStyles.cardBoxStadium ? height / 2 : RewardStyles.cardBoxRadius
        color: RewardStyles.cardBoxColor
        opacity: button.down ? 0.8 : 1
        border.width: button.activeFocus ? 2 : RewardStyles.cardBoxBorderWidth
        border.color: button.activeFocus ? RewardStyles.accentColor : RewardStyles.cardBoxBorderColor
    }
}
