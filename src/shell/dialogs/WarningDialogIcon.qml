import QtQuick
import Korvinet

// The standard header of warning dialogs.
Glyph {
    name: "warning"
    size: 60
    color: "#FBC02D"
}
