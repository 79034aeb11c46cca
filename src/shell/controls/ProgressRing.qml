import QtQuick
import Korvinet

// A circular progress indicator: spins while `value` is negative, else shows
// the fraction done.
Item {
    id: ring
    property real size: 40
    property real strokeWidth: 4
    property color color: AppTheme.accentColor
    // An edge on both sides of the ring, for a thin ring on a fill it would
    // hardly show on.
    property color haloColor: "transparent"
    property real haloWidth: 0
    property real value: -1
    property bool running: true
    readonly property bool spinning: ring.value < 0
    implicitWidth: size
    implicitHeight: size

    // The arc is drawn once and turned by the render thread; a repaint per
    // frame would run script and re-rasterise the canvas every time.
    Canvas {
        id: canvas
        anchors.fill: parent
        onPaint: {
            var ctx = getContext("2d");
            ctx.reset();
            var halo = ring.haloColor.a > 0 && ring.haloWidth > 0;
            var r = Math.min(width, height) / 2 - ring.strokeWidth - (halo ? ring.haloWidth : 0);
            var start = -Math.PI / 2;
            var sweep = ring.spinning ? Math.PI * 1.4 : 2 * Math.PI * Math.min(1, ring.value);
            ctx.lineCap = "round";
            if (halo) {
                ctx.lineWidth = ring.strokeWidth + 2 * ring.haloWidth;
                ctx.strokeStyle = ring.haloColor;
                ctx.beginPath();
                ctx.arc(width / 2, height / 2, r, start, start + sweep, false);
                ctx.stroke();
            }
            ctx.lineWidth = ring.strokeWidth;
            ctx.strokeStyle = ring.color;
            ctx.beginPath();
            ctx.arc(width / 2, height / 2, r, start, start + sweep, false);
            ctx.stroke();
        }
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
    }
    RotationAnimator {
        id: spin
        target: canvas
        from: 0
        to: 360
        duration: 1000
        loops: Animation.Infinite
        running: ring.running && ring.visible && ring.spinning
        // The progress arc starts at the top again.
        onStopped: canvas.rotation = 0
    }
    onValueChanged: canvas.requestPaint()
    onColorChanged: canvas.requestPaint()
    onStrokeWidthChanged: canvas.requestPaint()
    onHaloColorChanged: canvas.requestPaint()
    onHaloWidthChanged: canvas.requestPaint()
}
