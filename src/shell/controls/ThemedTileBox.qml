import QtQuick
import Korvinet

// The brand's tile (see themedTileBox): put the tile's content inside.
Rectangle {
    ThemedTileBoxStyle { id: look }
    color: look.fill
    border.color: look.borderColor
    border.width: look.borderWidth
    radius: look.radius
}
