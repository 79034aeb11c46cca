import QtQuick
import QtQuick.Controls
import Korvinet

// A button in the brand's style: "primary" (accent fill), "alert" (orange or
// red, no border) or "app" (the given fill). White with black text while it
// has keyboard focus; a grey border while disabled.
Button {
    id: control
    property string kind: "primary"
    property color fillColor: "transparent"
    property real labelSize: 16
    property bool labelBold: true
    property color labelColor: "transparent"
    readonly property bool styleFocused: control.visualFocus
    readonly property var look: {
        AppTheme.isSibling; // re-evaluate when the brand changes
        return AppTheme.buttonStyle(kind, styleFocused, !enabled, fillColor);
    }

    implicitHeight: look.minimumHeight
    implicitWidth: Math.max(implicitContentWidth + leftPadding + rightPadding, 64)
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0
    leftPadding: 20
    rightPadding: 20
    font.family: AppTheme.fontFamily
    font.pixelSize: labelSize
    font.bold: labelBold
    font.capitalization: Font.MixedCase
    hoverEnabled: true

    contentItem: Text {
        objectName: "buttonLabel"
        opacity: control.look.contentOpacity
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.labelColor.a > 0 && !control.styleFocused ? control.labelColor : control.look.foreground
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Item {
        id: shape
        implicitHeight: control.look.minimumHeight
        readonly property real radius: {
            control.look; // re-evaluate when the brand changes
            return AppTheme.radiusFor(height);
        }
        Rectangle {
            objectName: "buttonFill"
            anchors.fill: parent
            radius: shape.radius
            color: control.look.background
            opacity: control.look.contentOpacity
        }
        Rectangle {
            anchors.fill: parent
            radius: shape.radius
            visible: control.look.overlay
            color: control.look.foreground
            opacity: control.down ? 0.16 : (control.hovered ? 0.08 : 0)
        }
        Rectangle {
            anchors.fill: parent
            radius: shape.radius
            color: "transparent"
            border.width: control.look.borderWidth
            border.color: control.look.borderColor
        }
    }
}
