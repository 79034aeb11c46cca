import QtQuick
import Korvinet

// The badge picture of a plan kind, with its glyph while it loads or when the
// brand has no picture.
FutureAssetImage {
    id: badge
    property string kind: "free"
    implicitWidth: 28
    implicitHeight: 28
    fallbackToIcon: false
    pathTemplate: "assets/images/themes/{{theme}}/" + kind + "_badge.png"
    placeholder: Component { PlanIcon { kind: badge.kind } }
}
