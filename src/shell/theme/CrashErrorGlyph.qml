import QtQuick
import Korvinet

// The red error mark at the head of the start-up failure screen.
Glyph {
    name: "error_outline"
    size: 50
    color: "#F44336"
}
