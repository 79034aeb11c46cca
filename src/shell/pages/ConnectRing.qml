import QtQuick
import QtQuick.Shapes

// The ring of arcs around the connection image; the arcs turn as one while
// spinning and stay where they are when stopped.
Item {
    id: ring
    property color color: "white"
    property real size: 140
    property real strokeWidth: 10
    property int arcCount: 12
    property bool spinning: false
    property bool reverse: false
    property real sweep: Math.PI / arcCount - arcCount / 100
    default property alias content: holder.data
    property real bottomInset: 0
    width: size
    height: size

    Item {
        id: holder
        anchors.fill: parent
        anchors.bottomMargin: ring.bottomInset
    }
    Item {
        id: arcs
        objectName: "connectRingArcs"
        anchors.fill: parent
        // Smooth arc edges without a curve renderer.
        layer.enabled: true
        layer.samples: 4
        Repeater {
            model: ring.arcCount
            Shape {
                anchors.fill: parent
                ShapePath {
                    strokeColor: ring.color
                    strokeWidth: ring.strokeWidth
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    PathAngleArc {
                        moveToStart: true
                        centerX: ring.width / 2
                        centerY: ring.height / 2
                        radiusX: Math.min(ring.width, ring.height) / 2
                        radiusY: radiusX
                        startAngle: 360 * index / ring.arcCount
                        sweepAngle: ring.sweep * 180 / Math.PI
                    }
                }
            }
        }
    }
    RotationAnimator {
        id: spin
        target: arcs
        from: ring.reverse ? 180 : -180
        to: ring.reverse ? -180 : 180
        duration: 3000
        loops: Animation.Infinite
        running: ring.spinning
    }
}
