import QtQuick
import Korvinet

// The header of the trial's success dialog, in the brand's primary colour.
Glyph {
    name: "check_circle"
    size: 60
    color: AppTheme.primaryColor
}
