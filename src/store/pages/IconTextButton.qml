import QtQuick
import QtQuick.Controls
import Korvinet

// A button in the brand's accent colour holding an icon and a label.
Button {
    id: root
    property int glyph: 0
    property string label
    signal tapped()
    flat: true
    contentItem: Row {
        spacing: 4
        Text { anchors.verticalCenter: parent.verticalCenter; font.family: AppTheme.iconFamily; font.pixelSize: 18; textFormat: Text.PlainText; text: String.fromCodePoint(root.glyph); color: AppTheme.accentColor }
        Text { anchors.verticalCenter: parent.verticalCenter; textFormat: Text.PlainText; text: root.label; font.pixelSize: 13; color: AppTheme.accentColor }
    }
    onClicked: root.tapped()
}
