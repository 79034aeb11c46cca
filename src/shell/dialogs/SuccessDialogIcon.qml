import QtQuick
import Korvinet

// The header of success dialogs, in the brand's accent.
Glyph {
    name: "check_circle"
    size: 60
    color: AppTheme.accentColor
}
