import QtQuick
import Korvinet

// The region upsell dialog: the message dialog with a share button above its
// dismiss button.
PopupDialog {
    id: upsell
    readonly property var upsellState: dialogState

    Component {
        id: shareAction
        AppButton {
            objectName: "upsellShareButton"
            width: parent ? parent.width : 0
            kind: "alert"
            labelSize: 20
            labelBold: true
            text: upsell.upsellState ? upsell.upsellState.actionLabel : ""
            onClicked: upsell.upsellState.pop("share")
        }
    }
    Component.onCompleted: if (dialogState) dialogState.action = shareAction
}
