import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// The code row of a contact section: the code field, the resend button
// with its count-down, and the confirm button; before a code was sent only
// the send button.
ColumnLayout {
    id: row
    property ManageSectionState section
    property alias codeField: codeField
    Layout.fillWidth: true
    spacing: 8

    component LoadingButton: FocusScope {
        id: scope
        property alias label: button.label
        property alias buttonObjectName: button.objectName
        property bool loading: false
        property string action
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: row.width
        implicitWidth: button.implicitWidth
        implicitHeight: button.implicitHeight
        Keys.onPressed: function (event) {
            row.section.buttonKey(event.key, event.text, scope.action)
            event.accepted = false
        }
        SubmitButton {
            id: button
            fontSize: 16
            focus: true
            busy: scope.loading
            busyDuration: 1000
            onClicked: scope.action === "send" ? row.section.sendCode() : row.section.confirmChange()
        }
    }

    LoadingButton {
        visible: row.section ? !row.section.codeSent : true
        buttonObjectName: "code_send_button"
        action: "send"
        loading: row.section ? row.section.sendLoading : false
        label: row.section ? row.section.texts.code_send : ""
    }
    AppTextField {
        id: codeField
        objectName: "verification_code_field"
        visible: row.section ? row.section.codeSent : false
        Layout.fillWidth: true
        hint: row.section ? row.section.texts.codeHint : ""
        field.inputMethodHints: Qt.ImhDigitsOnly
        field.validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
        text: row.section ? row.section.code : ""
        onTextChanged: if (row.section) row.section.code = text
        field.onAccepted: row.section.confirmChange()
    }
    Text {
        visible: codeField.visible
        Layout.fillWidth: true
        textFormat: Text.PlainText
        font.family: AppTheme.fontFamily
        font.pixelSize: 14
        color: AppTheme.textColor
        text: row.section ? row.section.texts.code_not_receive : ""
    }
    AbstractButton {
        objectName: "code_resend_button"
        visible: codeField.visible
        Layout.alignment: Qt.AlignLeft
        enabled: row.section ? row.section.countdown <= 0 : false
        implicitWidth: resendLabel.implicitWidth
        implicitHeight: 28
        onClicked: row.section.sendCode()
        contentItem: Text {
            id: resendLabel
            textFormat: Text.PlainText
            font.family: AppTheme.fontFamily
            font.pixelSize: 16
            font.bold: true
            color: parent.enabled ? AppTheme.accentColor : (AppTheme.folder === "tesmo" ? "black" : "white")
            text: row.section ? row.section.resendLabel : ""
        }
    }
    LoadingButton {
        visible: codeField.visible
        buttonObjectName: "confirm_change_button"
        action: "confirm"
        loading: row.section ? row.section.confirmLoading : false
        label: row.section ? row.section.texts.confirm_change : ""
    }
}
