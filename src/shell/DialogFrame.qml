import QtQuick
import QtQuick.Controls
import Korvinet

// The modal frame of one shared dialog: a dimmed barrier (a tap on it
// dismisses when allowed) and the dialog view in the middle, kept 40 from the
// sides and 24 from the top and bottom.
Popup {
    id: frame
    property string view
    property QtObject dialogState
    property bool dismissible: true
    property bool closingFromCode: false
    signal dismissedByUser

    modal: true
    dim: true
    focus: true
    padding: 0
    closePolicy: dismissible ? (Popup.CloseOnEscape | Popup.CloseOnPressOutside) : Popup.NoAutoClose
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    background: Item {}
    Overlay.modal: Rectangle { color: "#8A000000" }

    contentItem: Loader {
        id: loader
        Component.onCompleted: setSource(frame.view + ".qml", {
            "dialogState": frame.dialogState,
            "availableWidth": (frame.parent ? frame.parent.width : 420) - 80,
            "availableHeight": (frame.parent ? frame.parent.height : 720) - 48
        })
    }

    onAboutToHide: {
        if (!closingFromCode)
            dismissedByUser();
    }
}
