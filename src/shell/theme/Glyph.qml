import QtQuick
import Korvinet

// One icon of the icon font, by name.
Text {
    property string name
    property real size: 24
    font.family: AppTheme.iconFamily
    font.pixelSize: size
    text: AppTheme.glyph(name)
    textFormat: Text.PlainText
    color: AppTheme.textColor
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: size
    height: size
}
