import QtQuick
import Korvinet

// The guest-status and guest-failed dialogs: the message dialog with a
// sign-in action under its full-width sign-up button.
PopupDialog {
    id: choice
    readonly property var choiceState: dialogState

    Component {
        id: loginAction
        AppButton {
            objectName: "guestChoiceLoginButton"
            width: parent ? parent.width : 0
            kind: "alert"
            labelSize: 20
            labelBold: true
            text: choice.choiceState ? choice.choiceState.actionLabel : ""
            onClicked: choice.choiceState.pop("login")
        }
    }
    Component.onCompleted: {
        if (dialogState)
            dialogState.action = loginAction
    }
}
