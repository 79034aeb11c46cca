import QtQuick
import Qt5Compat.GraphicalEffects
import Korvinet

// The account-required dialog: the message dialog with a sign-in button above
// its full-width sign-up button, over the page blurred behind it.
PopupDialog {
    id: required
    readonly property var requiredState: dialogState

    // The page stack behind the dialog layer, blurred under the dialog.
    property Item pageStack: null
    // Re-mapped whenever the dialog or its holder moves.
    readonly property point stackOrigin: pageStack
        ? (required.x, required.y, required.width, required.height,
           required.parent ? required.parent.x + required.parent.y + required.parent.width : 0,
           required.mapFromItem(pageStack, 0, 0))
        : Qt.point(0, 0)
    ShaderEffectSource {
        id: behindSource
        sourceItem: required.pageStack
        width: required.pageStack ? required.pageStack.width : 0
        height: required.pageStack ? required.pageStack.height : 0
        visible: false
    }
    FastBlur {
        objectName: "accountRequiredBlur"
        z: -1
        x: required.stackOrigin.x
        y: required.stackOrigin.y
        width: behindSource.width
        height: behindSource.height
        source: behindSource
        radius: 5
        visible: required.pageStack !== null
    }

    Component {
        id: loginAction
        AppButton {
            objectName: "accountRequiredLoginButton"
            width: parent ? parent.width : 0
            kind: "alert"
            labelSize: 20
            labelBold: true
            text: required.requiredState ? required.requiredState.actionLabel : ""
            onClicked: required.requiredState.pop("login")
        }
    }
    Component.onCompleted: {
        if (dialogState)
            dialogState.action = loginAction
        pageStack = requiredState ? requiredState.pageStackBehind(required) : null
    }
}
