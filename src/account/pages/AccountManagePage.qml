import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// The account management page: e-mail, phone and password, each in its
// own section.
AppPage {
    id: page
    property AccountManagePageState pageState
    readonly property var ps: pageState
    titleText: ps ? ps.title : ""

    component PasswordInput: AppTextField {
        id: input
        property ManageSectionState section
        property string value
        signal edited(string text)
        objectName: "password_field"
        Layout.fillWidth: true
        Layout.maximumWidth: parent ? parent.width : implicitWidth
        echoMode: input.section && input.section.passwordVisible ? TextInput.Normal : TextInput.Password
        field.passwordCharacter: "•"
        text: input.value
        onTextChanged: input.edited(text)
        suffix: Component {
            ToolButton {
                objectName: "password_visibility_toggle"
                implicitWidth: 32
                implicitHeight: 32
                ToolTip.text: input.section ? input.section.texts.password_visiblility_toggle : ""
                contentItem: Glyph {
                    name: input.section && input.section.passwordVisible ? "visibility" : "visibility_off"
                    size: 20
                    color: "black"
                }
                onClicked: input.section.passwordVisible = !input.section.passwordVisible
            }
        }
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(parent.width - 32, 560)
            x: (parent.width - width) / 2
            spacing: 16

            Item { Layout.preferredHeight: 4 }

            ManageSectionCard {
                id: emailCard
                objectName: "email_section"
                section: page.ps ? page.ps.email : null
                Connections {
                    target: emailCard.section
                    function onFocusRequested() {
                        const t = emailCard.section.focusTarget
                        Qt.callLater(function () {
                            if (t === "first") newEmail.field.forceActiveFocus()
                            else if (t === "code") emailCode.codeField.field.forceActiveFocus()
                        })
                    }
                }
                EmailAutocompleteField {
                    id: newEmail
                    Layout.maximumWidth: parent ? parent.width : implicitWidth
                    Layout.fillWidth: true
                    hint: emailCard.section ? emailCard.section.texts.newEmailHint : ""
                    errorText: emailCard.section ? emailCard.section.newEmailError : ""
                    text: emailCard.section ? emailCard.section.newEmail : ""
                    onTextChanged: if (emailCard.section && emailCard.section.editing && text !== emailCard.section.newEmail) emailCard.section.newEmail = text
                    onSubmitted: confirmEmail.field.forceActiveFocus()
                }
                EmailAutocompleteField {
                    id: confirmEmail
                    Layout.maximumWidth: parent ? parent.width : implicitWidth
                    objectName: "email_confirm_field"
                    Layout.fillWidth: true
                    hint: emailCard.section ? emailCard.section.texts.confirmEmailHint : ""
                    errorText: emailCard.section ? emailCard.section.confirmError : ""
                    text: emailCard.section ? emailCard.section.confirmEmail : ""
                    onTextChanged: if (emailCard.section && emailCard.section.editing && text !== emailCard.section.confirmEmail) emailCard.section.confirmEmail = text
                    onSubmitted: emailPassword.field.forceActiveFocus()
                }
                PasswordInput {
                    id: emailPassword
                    section: emailCard.section
                    hint: emailCard.section ? emailCard.section.texts.placeholder_pass : ""
                    value: emailCard.section ? emailCard.section.password : ""
                    onEdited: function (t) { if (emailCard.section) emailCard.section.password = t }
                    field.onAccepted: emailCard.section.codeSent ? emailCode.codeField.field.forceActiveFocus() : emailCard.section.sendCode()
                }
                ManageCodeRow {
                    id: emailCode
                    Layout.maximumWidth: parent ? parent.width : implicitWidth
                    section: emailCard.section
                }
            }

            ManageSectionCard {
                id: phoneCard
                objectName: "phone_section"
                section: page.ps ? page.ps.phone : null
                Connections {
                    target: phoneCard.section
                    function onFocusRequested() {
                        const t = phoneCard.section.focusTarget
                        Qt.callLater(function () {
                            if (t === "first") phoneInput.field.forceActiveFocus()
                            else if (t === "code") phoneCode.codeField.field.forceActiveFocus()
                        })
                    }
                }
                PhoneField {
                    id: phoneInput
                    Layout.maximumWidth: parent ? parent.width : implicitWidth
                    Layout.fillWidth: true
                    phoneState: phoneCard.section ? phoneCard.section.phoneField : null
                    hint: phoneCard.section ? phoneCard.section.texts.newPhoneHint : ""
                    onSubmitted: phonePassword.field.forceActiveFocus()
                }
                PasswordInput {
                    id: phonePassword
                    section: phoneCard.section
                    hint: phoneCard.section ? phoneCard.section.texts.placeholder_pass : ""
                    value: phoneCard.section ? phoneCard.section.password : ""
                    onEdited: function (t) { if (phoneCard.section) phoneCard.section.password = t }
                    field.onAccepted: phoneCard.section.codeSent ? phoneCode.codeField.field.forceActiveFocus() : phoneCard.section.sendCode()
                }
                ManageCodeRow {
                    id: phoneCode
                    Layout.maximumWidth: parent ? parent.width : implicitWidth
                    section: phoneCard.section
                }
            }

            ManageSectionCard {
                id: passwordCard
                objectName: "password_section"
                section: page.ps ? page.ps.passwordSection : null
                Connections {
                    target: passwordCard.section
                    function onFocusRequested() {
                        Qt.callLater(function () { newPassword.field.forceActiveFocus() })
                    }
                }
                PasswordInput {
                    id: newPassword
                    section: passwordCard.section
                    hint: passwordCard.section ? passwordCard.section.texts.newPasswordHint : ""
                    value: passwordCard.section ? passwordCard.section.newPassword : ""
                    onEdited: function (t) { if (passwordCard.section) passwordCard.section.newPassword = t }
                    field.onAccepted: passwordCard.section.confirmChange()
                }
                FocusScope {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: parent ? parent.width : implicitWidth
                    implicitWidth: passwordConfirm.implicitWidth
                    implicitHeight: passwordConfirm.implicitHeight
                    Keys.onPressed: function (event) {
                        passwordCard.section.buttonKey(event.key, event.text, "confirm")
                        event.accepted = false
                    }
                    SubmitButton {
                        id: passwordConfirm
                        objectName: "confirm_change_button"
                        focus: true
                        fontSize: 16
                        label: passwordCard.section ? passwordCard.section.texts.confirm_change : ""
                        busy: !!(passwordCard.section && passwordCard.section.confirmLoading)
                        busyDuration: 1000
                        onClicked: passwordCard.section.confirmChange()
                    }
                }
            }
            Item { Layout.preferredHeight: 24 }
        }
    }
}
