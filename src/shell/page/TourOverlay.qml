import QtQuick
import QtQuick.Controls
import Korvinet

// The coach-mark overlay of a guided tour: a shade over the whole window,
// the step's picture, the skip button and the previous / next controls,
// each placed by the distances its step gives from the window's edges.
FocusScope {
    id: overlay
    objectName: "tourOverlay"
    property TourOverlayState dialogState
    // The dialog layer centres its dialogs: the overlay takes the window.
    width: Window.width > 0 ? Window.width : 420
    height: Window.height > 0 ? Window.height : 720
    focus: true

    // Places an item by the sides given in box; a side without a value
    // leaves the item its own size on that axis.
    function placeX(box, item) {
        if (box.left !== undefined) return box.left
        if (box.right !== undefined) return overlay.width - box.right - item.width
        return 0
    }
    function placeY(box, item) {
        if (box.top !== undefined) return box.top
        if (box.bottom !== undefined) return overlay.height - box.bottom - item.height
        return 0
    }
    function spanW(box, natural) {
        return box.left !== undefined && box.right !== undefined ? Math.max(0, overlay.width - box.left - box.right) : natural
    }
    function spanH(box, natural) {
        return box.top !== undefined && box.bottom !== undefined ? Math.max(0, overlay.height - box.top - box.bottom) : natural
    }

    function focusButton(name) {
        if (name === "skip") skipButton.forceActiveFocus()
        else if (name === "next") nextButton.forceActiveFocus()
        else if (name === "previous" && previousButton.visible) previousButton.forceActiveFocus()
    }
    function handleKey(name, event) {
        if (!overlay.dialogState)
            return
        const result = overlay.dialogState.keyAction(name, event.key, event.isAutoRepeat)
        if (result.focus !== "")
            overlay.focusButton(result.focus)
        event.accepted = result.handled
    }

    Rectangle {
        objectName: "tourShade"
        anchors.fill: parent
        color: overlay.dialogState ? overlay.dialogState.shadeColor : "black"
        opacity: overlay.dialogState ? overlay.dialogState.shadeOpacity : 0.8
    }
    // Taps outside the controls do nothing.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => wheel.accepted = true
    }

    Image {
        id: picture
        objectName: "tourImage"
        readonly property var box: overlay.dialogState ? overlay.dialogState.contentBox : ({})
        x: overlay.placeX(box, picture)
        y: overlay.placeY(box, picture)
        width: overlay.spanW(box, implicitWidth)
        height: overlay.spanH(box, implicitHeight)
        source: overlay.dialogState ? overlay.dialogState.imageSource : ""
        fillMode: overlay.dialogState ? overlay.dialogState.fillMode : Image.PreserveAspectCrop
        asynchronous: true
        cache: true
        // Nothing while loading or after an error.
        visible: status === Image.Ready
    }

    Item {
        id: skipBox
        objectName: "tourSkipBox"
        readonly property var box: overlay.dialogState ? overlay.dialogState.skipBox : ({})
        x: overlay.placeX(box, skipBox)
        y: overlay.placeY(box, skipBox)
        width: overlay.spanW(box, skipButton.width)
        height: skipButton.height
        AbstractButton {
            id: skipButton
            objectName: "tourSkip"
            x: {
                const align = overlay.dialogState ? overlay.dialogState.skipAlign : 1
                if (align === 0) return (skipBox.width - width) / 2
                return align > 0 ? skipBox.width - width : 0
            }
            padding: 10
            focusPolicy: Qt.StrongFocus
            hoverEnabled: true
            focus: true
            contentItem: Rectangle {
                implicitWidth: Math.max(27, closeGlyph.width + 10)
                implicitHeight: implicitWidth
                radius: width / 2
                color: "white"
                border.width: skipButton.activeFocus ? 2 : 0
                border.color: overlay.dialogState ? overlay.dialogState.focusColor : "white"
                Glyph {
                    id: closeGlyph
                    anchors.centerIn: parent
                    name: "close"
                    size: 17
                    color: "black"
                }
            }
            background: Rectangle {
                radius: width / 2
                color: skipButton.down || skipButton.hovered ? Qt.rgba(1, 1, 1, 0.15) : "transparent"
            }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            Keys.onPressed: (event) => overlay.handleKey("skip", event)
            onClicked: overlay.dialogState.skip()
        }
    }

    Item {
        id: controller
        objectName: "tourController"
        readonly property var box: overlay.dialogState ? overlay.dialogState.controllerBox : ({})
        readonly property bool spans: box.left !== undefined && box.right !== undefined
        x: box.left !== undefined || box.right !== undefined ? overlay.placeX(box, controller) : 0
        y: overlay.placeY(box, controller)
        width: spans ? overlay.spanW(box, overlay.width) : (box.left !== undefined || box.right !== undefined ? Math.min(overlay.width, 420) : overlay.width)
        height: buttons.implicitHeight + 20
        Row {
            id: buttons
            anchors.centerIn: parent
            readonly property int count: previousButton.visible ? 2 : 1
            readonly property real share: Math.max(0, (controller.width - 20) / count - 20)
            spacing: 20
            AppButton {
                id: previousButton
                objectName: "tourPrevious"
                kind: "app"
                visible: overlay.dialogState ? overlay.dialogState.previousShown : false
                width: Math.min(Math.max(buttons.share, 100), 180)
                text: overlay.dialogState ? overlay.dialogState.previousLabel : ""
                labelSize: 16
                Keys.onPressed: (event) => overlay.handleKey("previous", event)
                onClicked: overlay.dialogState.previous()
            }
            AppButton {
                id: nextButton
                objectName: "tourNext"
                kind: "app"
                width: Math.min(Math.max(buttons.share, 100), 180)
                text: overlay.dialogState ? overlay.dialogState.nextLabel : ""
                labelSize: 16
                Keys.onPressed: (event) => overlay.handleKey("next", event)
                onClicked: overlay.dialogState.next()
            }
        }
    }

    Component.onCompleted: skipButton.forceActiveFocus()
}
