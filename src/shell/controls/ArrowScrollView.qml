import QtQuick
import Korvinet

// A vertical scroll view that hints with arrows that there is more above or
// below. The arrows let taps through to the content.
Item {
    id: root
    default property alias content: holder.data
    property real padding: 0
    readonly property bool atTop: flick.contentY <= 0
    readonly property bool atEnd: flick.contentY >= flick.contentHeight - flick.height - 0.5
    property alias contentY: flick.contentY
    property alias flickable: flick

    implicitWidth: holder.childrenRect.width + 2 * padding
    implicitHeight: holder.childrenRect.height + 2 * padding

    Flickable {
        id: flick
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: holder.height + 2 * root.padding
        boundsBehavior: Flickable.StopAtBounds
        Item {
            id: holder
            x: root.padding
            y: root.padding
            width: flick.width - 2 * root.padding
            height: childrenRect.height
        }
    }
    Glyph {
        objectName: "arrowUp"
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        visible: !root.atTop
        name: "keyboard_arrow_up"
        color: AppTheme.primaryColor
    }
    Glyph {
        objectName: "arrowDown"
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        visible: !root.atEnd
        name: "keyboard_arrow_down"
        color: AppTheme.primaryColor
    }
}
