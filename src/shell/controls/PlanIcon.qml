import QtQuick
import Korvinet

// The badge glyph of a plan kind ("free", "regular", "vip"): the stand-in
// while the badge picture loads or when it is missing.
Glyph {
    property string kind: "free"
    readonly property var look: {
        AppTheme.accentColor; // re-evaluate when the brand changes
        return AppTheme.planIcon(kind);
    }
    name: look.glyph
    size: look.size
    color: look.color
}
