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

    readonly property rect noPlace: Qt.rect(0, 0, 0, 0)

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
        readonly property rect place: overlay.dialogState
            ? overlay.dialogState.contentRect(overlay.dialogState.contentBox, overlay.width, overlay.height, implicitWidth, implicitHeight)
            : overlay.noPlace
        x: place.x
        y: place.y
        width: place.width
        height: place.height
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
        readonly property rect place: overlay.dialogState
            ? overlay.dialogState.skipRect(overlay.dialogState.skipBox, overlay.width, overlay.height, skipButton.width, skipButton.height, controller.place)
            : overlay.noPlace
        x: place.x
        y: place.y
        width: place.width
        height: place.height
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
        readonly property rect place: overlay.dialogState
            ? overlay.dialogState.controllerRect(overlay.dialogState.controllerBox, overlay.width, overlay.height, buttons.implicitHeight + 20)
            : overlay.noPlace
        x: place.x
        y: place.y
        width: place.width
        height: place.height
        Row {
            id: buttons
            anchors.centerIn: parent
            readonly property size buttonSize: overlay.dialogState
                ? overlay.dialogState.buttonSize(controller.width, overlay.dialogState.previousShown, nextButton.implicitHeight)
                : Qt.size(0, 0)
            spacing: 20
            AppButton {
                id: previousButton
                objectName: "tourPrevious"
                kind: "app"
                visible: overlay.dialogState ? overlay.dialogState.previousShown : false
                width: buttons.buttonSize.width
                height: buttons.buttonSize.height
                text: overlay.dialogState ? overlay.dialogState.previousLabel : ""
                labelSize: 16
                Keys.onPressed: (event) => overlay.handleKey("previous", event)
                onClicked: overlay.dialogState.previous()
            }
            AppButton {
                id: nextButton
                objectName: "tourNext"
                kind: "app"
                width: buttons.buttonSize.width
                height: buttons.buttonSize.height
                text: overlay.dialogState ? overlay.dialogState.nextLabel : ""
                labelSize: 16
                Keys.onPressed: (event) => overlay.handleKey("next", event)
                onClicked: overlay.dialogState.next()
            }
        }
    }

    Component.onCompleted: skipButton.forceActiveFocus()
}
