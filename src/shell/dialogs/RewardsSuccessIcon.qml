import QtQuick
import Korvinet

// The header of the rewards screens' success dialogs.
Glyph {
    name: RewardStyles.successGlyph
    size: 60
    color: RewardStyles.accentColor
}
