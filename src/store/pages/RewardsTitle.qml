import QtQuick
import Korvinet

// A section label of the rewards screens: bold, 18 pt, in the accent colour.
Text {
    textFormat: Text.PlainText
    font.family: AppTheme.fontFamily
    font.pointSize: RewardStyles.titlePointSize
    font.weight: RewardStyles.titleWeight
    color: RewardStyles.accentColor
    wrapMode: Text.Wrap
}
