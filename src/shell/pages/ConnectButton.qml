import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Korvinet

// The round connect button: glow, filled circle and the ring with the
// connection image; its look comes from the page's ring table.
AbstractButton {
    id: button
    property var look: ({})
    property string image
    property string fallbackGlyph
    readonly property real outer: look.outerSize || 150
    width: outer
    height: outer
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    background: Item {
        RectangularGlow {
            objectName: "connectGlow"
            anchors.fill: parent
            glowRadius: button.look.glowBlur || 0
            spread: 0.5
            cornerRadius: width / 2 + glowRadius
            color: button.look.glowColor || "transparent"
            visible: glowRadius > 0
            Behavior on color { ColorAnimation { duration: 300 } }
        }
        Rectangle {
            objectName: "connectCircle"
            anchors.fill: parent
            radius: width / 2
            color: button.activeFocus ? (button.look.focusCircleColor || "transparent")
                                      : (button.look.circleColor || "transparent")
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: button.pressed ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
        }
    }
    contentItem: Item {
        ConnectRing {
            objectName: "connectRing"
            anchors.centerIn: parent
            size: button.look.ringSize || 140
            strokeWidth: button.look.strokeWidth || 10
            arcCount: button.look.arcCount || 12
            spinning: !!button.look.spinning
            reverse: !!button.look.reverse
            sweep: button.look.sweep !== undefined ? button.look.sweep : 0
            color: button.look.ringColor || "white"
            bottomInset: button.look.imageInset || 0

            Image {
                objectName: "connectImage"
                anchors.centerIn: parent
                width: parent.width * 0.6
                height: width
                fillMode: Image.PreserveAspectFit
                source: button.image
                visible: button.image !== ""
                opacity: button.look.opacity || 0.5
            }
            Text {
                objectName: "connectFallbackIcon"
                anchors.centerIn: parent
                visible: button.image === ""
                font.family: AppTheme.iconFamily
                font.pixelSize: 80
                text: button.fallbackGlyph
                textFormat: Text.PlainText
                color: button.look.accent || "white"
            }
        }
    }
}
