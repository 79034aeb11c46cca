import QtQuick
import Korvinet

// The badge glyph of a plan kind ("free", "regular", "vip"): the stand-in
// while the badge picture loads or when it is missing.
Glyph {
    property string kind: "free"
    name: kind === "vip" ? "workspace_premium" : (kind === "regular" ? "star" : "redeem")
    size: kind === "free" ? 28 : 20
    color: kind === "vip" ? "#F6814C" : AppTheme.planIconColor
}
