import QtQuick
import Korvinet

// A card holding menu rows.
Rectangle {
    id: group
    default property alias rows: column.data
    width: parent ? parent.width : 300
    implicitHeight: column.implicitHeight
    height: implicitHeight
    radius: AppTheme.dialogRadius
    color: AppTheme.cardColor
    clip: true
    // Elevation 1: a faint shadow edge.
    border.width: 1
    border.color: AppTheme.cardEdgeColor
    Column {
        id: column
        width: parent.width
    }
}
