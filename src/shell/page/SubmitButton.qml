import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// The animated submit button of the account forms: it shrinks into a ring
// while the page's progress runs forward and grows back when it runs back.
// It never blocks taps itself; the page's action ignores them while busy.
AbstractButton {
    id: control
    property string label
    // The page's request runs: the button shrinks into its spinner, and grows
    // back once it is false again.
    property bool busy: false
    // How long a whole run from rest to busy (or back) takes.
    property int busyDuration: 3000
    // 0 at rest to 1 while busy; driven by busy.
    property real progress: 0
    property real fontSize: 20
    property color labelColor: "transparent"
    // Replaces the built-in look when given.
    property Component decoration
    readonly property alias buttonState: state
    readonly property color brandColor: state.brandColor
    readonly property bool showsLabel: state.showsLabel
    readonly property real cornerRadius: {
        AppTheme.buttonRadius; // re-evaluate when the brand changes
        return AppTheme.radiusFor(height);
    }

    // Runs toward the new end from wherever it stands, at the speed of a whole run.
    function followBusy() {
        busyAnimation.stop();
        busyAnimation.to = busy ? 1 : 0;
        busyAnimation.duration = Math.max(0, Math.round(busyDuration * Math.abs(busyAnimation.to - progress)));
        if (busyAnimation.to !== progress)
            busyAnimation.start();
    }
    onBusyChanged: followBusy()
    Component.onCompleted: if (busy) followBusy()

    NumberAnimation {
        id: busyAnimation
        target: control
        property: "progress"
    }

    SubmitButtonState {
        id: state
        progress: control.progress
        shownWidth: control.width
        focused: control.activeFocus
        hovered: control.hovered
        labelColor: control.labelColor
    }

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    implicitWidth: state.animatedWidth
    implicitHeight: 50
    width: Math.min(state.animatedWidth, parent ? parent.width : state.animatedWidth)
    // In a layout the rest width is an upper bound, not a fixed width: a
    // narrower column must not be pushed wider by the button.
    Layout.fillWidth: true
    Layout.maximumWidth: state.animatedWidth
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
            color: state.textColor
        }
        ProgressRing {
            objectName: "submitSpinner"
            anchors.centerIn: parent
            visible: !control.showsLabel
            running: visible
            size: 30
            strokeWidth: state.spinnerStrokeWidth
            color: state.spinnerColor
            haloColor: state.spinnerHaloColor
            haloWidth: state.spinnerHaloWidth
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
            color: state.fillColor
            border.width: state.borderWidth
            border.color: state.borderColor
        }
        Rectangle {
            anchors.fill: parent
            radius: control.cornerRadius
            color: control.brandColor
            opacity: state.tintOpacity
        }
    }
}
