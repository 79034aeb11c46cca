import QtQuick
import Korvinet

// A circular progress indicator: spins while `value` is negative, else shows
// the fraction done.
Item {
    id: ring
    property real size: 40
    property real strokeWidth: 4
    property color color: AppTheme.accentColor
    property real value: -1
    property bool running: true
    implicitWidth: size
    implicitHeight: size

    Canvas {
        id: canvas
        anchors.fill: parent
        property real angle: 0
        onAngleChanged: requestPaint()
        onPaint: {
            var ctx = getContext("2d");
            ctx.reset();
            var r = Math.min(width, height) / 2 - ring.strokeWidth;
            ctx.lineWidth = ring.strokeWidth;
            ctx.lineCap = "round";
            ctx.strokeStyle = ring.color;
            ctx.beginPath();
            if (ring.value >= 0) {
                ctx.arc(width / 2, height / 2, r, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * Math.min(1, ring.value), false);
            } else {
                var start = angle * Math.PI / 180;
                ctx.arc(width / 2, height / 2, r, start, start + Math.PI * 1.4, false);
            }
            ctx.stroke();
        }
        NumberAnimation on angle {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: ring.running && ring.visible && ring.value < 0
        }
    }
    onValueChanged: canvas.requestPaint()
    onColorChanged: canvas.requestPaint()
}
