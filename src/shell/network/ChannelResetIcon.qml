import QtQuick
import Korvinet

// The header of the channel-reset dialog: the notice mark, small, in the brand colour.
Glyph {
    name: "warning"
    size: 40
    color: AppTheme.primaryColor
}
