import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

AppPage {
    id: page
    property LoginPageState pageState

    automaticBackButton: pageState ? pageState.showBackButton : true

    Connections {
        target: page.pageState
        function onFocusRequested() {
            const target = page.pageState.focusTarget
            if (target === "account")
                accountField.field.forceActiveFocus()
            else if (target === "password")
                passwordField.field.forceActiveFocus()
            else
                loginButton.forceActiveFocus()
        }
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(parent.width - 40, 400)
            x: (parent.width - width) / 2
            spacing: 8

            FutureAssetImage {
                objectName: "loginLogo"
                Layout.fillWidth: true
                Layout.preferredHeight: 145
                fallbackToIcon: false
                pathTemplate: page.pageState ? page.pageState.logoPath : ""
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 26
                font.bold: true
                color: AppTheme.textColor
                text: page.pageState ? page.pageState.textFirst(["login_title"]) : ""
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 12
                Text {
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 18
                    font.bold: true
                    color: AppTheme.textColor
                    text: page.pageState ? page.pageState.textFirst(["user_account", "username", "email_or_phone", "email"]) : ""
                }
                LinkText {
                    objectName: "recover_username_button"
                    text: page.pageState ? page.pageState.textFirst(["user_account_recovery", "user_recovery"]) : ""
                    onActivated: page.pageState.openUsernameRecovery()
                }
            }
            EmailAutocompleteField {
                id: accountField
                Layout.fillWidth: true
                hint: page.pageState ? page.pageState.textFirst(["placeholder_user_account", "placeholder_username", "placeholder_email_or_phone", "placeholder_email"]) : ""
                text: page.pageState ? page.pageState.account : ""
                onTextChanged: if (page.pageState) page.pageState.account = text
                onSubmitted: passwordField.field.forceActiveFocus()
            }
            RowLayout {
                Layout.fillWidth: true
                Text {
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 18
                    font.bold: true
                    color: AppTheme.textColor
                    text: page.pageState ? page.pageState.text("password") : ""
                }
                LinkText {
                    objectName: "forgot_password_button"
                    text: page.pageState ? page.pageState.text("pass_recovery") : ""
                    onActivated: page.pageState.openPasswordRecovery()
                }
            }
            AppTextField {
                id: passwordField
                objectName: "password_field"
                Layout.fillWidth: true
                hint: page.pageState ? page.pageState.text("placeholder_pass") : ""
                echoMode: page.pageState && page.pageState.passwordVisible ? TextInput.Normal : TextInput.Password
                field.passwordCharacter: "•"
                text: page.pageState ? page.pageState.password : ""
                onTextChanged: if (page.pageState) page.pageState.password = text
                field.onAccepted: page.pageState.submit()
                field.onActiveFocusChanged: {
                    if (field.activeFocus && page.pageState && page.pageState.prefilledPassword)
                        field.selectAll()
                }
                field.Keys.onPressed: function (event) {
                    if (page.pageState && page.pageState.passwordKey(event.key, event.text)) {
                        field.cursorPosition = field.text.length
                        event.accepted = true
                    } else {
                        event.accepted = false
                    }
                }
                suffix: Component {
                    ToolButton {
                        objectName: "password_visibility_toggle"
                        implicitWidth: 32
                        implicitHeight: 32
                        enabled: page.pageState ? !page.pageState.prefilledPassword : true
                        ToolTip.text: page.pageState ? page.pageState.text("password_visiblility_toggle") : ""
                        contentItem: Glyph {
                            name: page.pageState && page.pageState.passwordVisible ? "visibility" : "visibility_off"
                            size: 20
                            color: enabled ? "black" : "#61000000"
                        }
                        onClicked: page.pageState.passwordVisible = !page.pageState.passwordVisible
                    }
                }
            }
            SubmitButton {
                id: loginButton
                objectName: "login_button"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                label: page.pageState ? page.pageState.text("login_button") : ""
                busy: !!(page.pageState && page.pageState.busy)
                onClicked: page.pageState.submit()
                Keys.onPressed: function (event) {
                    if (page.pageState)
                        page.pageState.buttonKey(event.key, event.text)
                    event.accepted = false
                }
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                Layout.bottomMargin: 24
                Text {
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 14
                    font.bold: true
                    color: AppTheme.textColor
                    text: page.pageState ? page.pageState.text("have_no_account") : ""
                }
                LinkText {
                    objectName: "register_button"
                    underline: true
                    text: page.pageState ? page.pageState.text("login_register") : ""
                    onActivated: page.pageState.openSignUp()
                }
            }
        }
    }
}
