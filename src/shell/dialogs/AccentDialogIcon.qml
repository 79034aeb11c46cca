import QtQuick
import Korvinet

// A header of information dialogs, in the brand's accent.
Glyph {
    name: "info"
    size: 60
    color: AppTheme.accentColor
}
