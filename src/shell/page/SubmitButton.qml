import QtQuick
import QtQuick.Controls
import Korvinet

// The animated submit button of the account forms: it shrinks into a ring
// while the page's progress runs forward and grows back when it runs back.
// It never blocks taps itself; the page's action ignores them while busy.
AbstractButton {
    id: control
    property string label
    // The page's animation value, 0 at rest to 1 while busy.
    property real progress: 0
    property real fontSize: 20
    property color labelColor: "transparent"
    // Replaces the built-in look when given.
    property Component decoration
    readonly property color brandColor: AppTheme.accentColor
    readonly property bool focusedLook: control.activeFocus
    readonly property real animatedWidth: progress <= 0 ? 400 : (progress >= 0.15 ? 50 : 400 - 350 * progress / 0.15)
    readonly property bool showsLabel: width > 75
    readonly property real cornerRadius: {
        AppTheme.buttonRadius; // re-evaluate when the brand changes
        return AppTheme.radiusFor(height);
    }

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    implicitWidth: animatedWidth
    implicitHeight: 50
    width: Math.min(animatedWidth, parent ? parent.width : animatedWidth)
    height: 50
    text: label

    contentItem: Item {
        Text {
            objectName: "submitLabel"
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            visible: control.showsLabel
            text: control.label
            textFormat: Text.PlainText
            font.family: AppTheme.fontFamily
            font.pixelSize: control.fontSize
            font.bold: true
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            clip: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: control.focusedLook ? "black" : (control.labelColor.a > 0 ? control.labelColor : AppTheme.textColor)
        }
        ProgressRing {
            objectName: "submitSpinner"
            anchors.centerIn: parent
            visible: !control.showsLabel
            running: visible
            size: 30
            strokeWidth: 1
            color: control.focusedLook ? control.brandColor : "white"
        }
    }
    background: Item {
        Loader {
            anchors.fill: parent
            active: control.decoration !== null
            sourceComponent: control.decoration
        }
        Rectangle {
            anchors.fill: parent
            visible: control.decoration === null
            radius: control.cornerRadius
            color: control.focusedLook ? "white" : control.brandColor
            border.width: control.focusedLook ? 1.7 : (AppTheme.isSibling ? 0 : 1)
            border.color: control.brandColor
        }
        Rectangle {
            anchors.fill: parent
            radius: control.cornerRadius
            color: control.brandColor
            opacity: control.hovered ? 0.1 : 0
        }
    }
}
