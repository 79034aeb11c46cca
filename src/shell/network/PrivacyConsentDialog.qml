import QtQuick
import Korvinet

// The privacy-consent dialog: the shared confirm-or-cancel dialog with the
// policy as its content.
AppDialog {
    id: consent
    readonly property var consentState: dialogState

    Component {
        id: policyBody
        Item {
            width: parent ? parent.width : 0
            implicitHeight: consent.consentState && consent.consentState.bodyIsHtml ? html.implicitHeight : plain.implicitHeight
            height: implicitHeight
            HtmlText {
                id: html
                objectName: "consentHtml"
                width: parent.width
                visible: consent.consentState && consent.consentState.bodyIsHtml
                html: visible ? consent.consentState.body : ""
                // Black on the dialog's white surface, whatever the brand.
                bodyStyle: ({ "color": "#000000" })
            }
            Text {
                id: plain
                objectName: "consentText"
                width: parent.width
                visible: !html.visible
                text: consent.consentState ? consent.consentState.body : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: AppTheme.fontFamily
                font.pixelSize: 16
                color: "black"
            }
        }
    }
    Component.onCompleted: if (dialogState) dialogState.content = policyBody
}
