import QtQuick
import QtQuick.Controls
import Korvinet

// One row of the side menu: icon and label in the row's colour, centred
// vertically. A row whose link check failed is grey and does nothing.
ItemDelegate {
    id: row
    property string title
    property string glyph
    property bool glyphMirrored: false
    property color rowColor: AppTheme.primaryColor
    property real fontSize: 20
    property real iconSize: 24
    property bool linkFailed: false
    readonly property color shownColor: linkFailed ? "#9E9E9E" : rowColor
    signal tapped

    leftPadding: 16
    rightPadding: 16
    topPadding: spacing
    bottomPadding: spacing
    hoverEnabled: !linkFailed
    onClicked: if (!linkFailed) row.tapped()

    contentItem: Row {
        spacing: 16
        Glyph {
            objectName: "menuRowIcon"
            anchors.verticalCenter: parent.verticalCenter
            visible: row.glyph !== ""
            text: row.glyph
            size: row.iconSize
            color: row.shownColor
            transform: Scale {
                origin.x: row.iconSize / 2
                xScale: row.glyphMirrored && row.LayoutMirroring.enabled ? -1 : 1
            }
        }
        Text {
            objectName: "menuRowLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: row.availableWidth - x
            text: row.title
            textFormat: Text.PlainText
            font.family: AppTheme.fontFamily
            font.pixelSize: row.fontSize
            color: row.shownColor
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }
    background: Rectangle {
        color: row.down && !row.linkFailed ? AppTheme.focusColor : "transparent"
    }
}
