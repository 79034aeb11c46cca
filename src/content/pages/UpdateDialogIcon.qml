import QtQuick
import Korvinet

// The header of the update offer, in the brand's primary colour.
Glyph {
    name: "system_update"
    size: 60
    color: AppTheme.primaryColor
}
