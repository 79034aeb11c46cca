import QtQuick
import Korvinet

// The small four-colour search mark drawn in code at the start of the web
// search field.
Canvas {
    width: 24
    height: 24
    onPaint: {
        var ctx = getContext("2d");
        ctx.reset();
        var w = width, h = height;
        var s = w / 4.5;
        var top = h / 2 - w / 2;
        var cx = w / 2, cy = top + w / 2;
        // Arcs on the square's inscribed circle, inset by half the stroke.
        var r = w / 2 - s / 2;
        ctx.lineWidth = s;
        var arcs = [["#F44336", 3.5, 1.9], ["#FFC107", 2.5, 1.0], ["#4CAF50", 0.9, 1.6], ["#2196F3", -0.18, 1.1]];
        for (var i = 0; i < arcs.length; ++i) {
            ctx.strokeStyle = arcs[i][0];
            ctx.beginPath();
            ctx.arc(cx, cy, r, arcs[i][1], arcs[i][1] + arcs[i][2], false);
            ctx.stroke();
        }
        ctx.fillStyle = "#2196F3";
        ctx.fillRect(cx, cy - s / 2, (w - 4 + s / 2) - cx, s);
    }
}
