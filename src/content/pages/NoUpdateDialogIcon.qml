import QtQuick
import Korvinet

// The header of the no-update dialog: a large yellow mark.
Glyph {
    name: "check_circle"
    size: 80
    color: "#FFC107"
}
