import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// The second step of sign-up and password setting: the code, the password
// and, for a sign-up, the referral code and the news consent.
AppPage {
    id: page
    property RegisterPageState pageState
    readonly property var ps: pageState

    component Label_: Text {
        Layout.fillWidth: true
        Layout.topMargin: 8
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font.family: AppTheme.fontFamily
        font.pixelSize: 16
        font.bold: true
        color: AppTheme.textColor
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        // The column always fits across: a horizontal bar would only lie
        // over the bottom edge and take its presses.
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        ColumnLayout {
            // Sized from the view, clear of the vertical bar on the right.
            width: Math.min(scroller.availableWidth - 40, 400)
            x: (scroller.availableWidth - width) / 2
            spacing: 6

            FutureAssetImage {
                objectName: "registerLogo"
                Layout.fillWidth: true
                Layout.preferredHeight: 100
                fallbackToIcon: false
                pathTemplate: page.ps ? page.ps.logoPath : ""
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 24
                font.bold: true
                color: AppTheme.textColor
                text: page.ps ? page.ps.title : ""
            }
            Label_ {
                text: page.ps ? page.ps.contactLabel : ""
            }
            PhoneField {
                visible: page.ps && page.ps.method === "phone"
                Layout.fillWidth: true
                grey: true
                phoneState: page.ps ? page.ps.phoneField : null
                hint: page.ps ? page.ps.contactHint : ""
                onSubmitted: passwordField.field.forceActiveFocus()
            }
            EmailAutocompleteField {
                visible: page.ps && page.ps.method === "email"
                Layout.fillWidth: true
                grey: true
                field.readOnly: true
                hint: page.ps ? page.ps.contactHint : ""
                text: page.ps ? page.ps.emailText : ""
                onSubmitted: passwordField.field.forceActiveFocus()
            }
            UsernameField {
                visible: page.ps && page.ps.method === "username"
                Layout.fillWidth: true
                grey: true
                readOnly: true
                hint: page.ps ? page.ps.contactHint : ""
                text: page.ps ? page.ps.usernameText : ""
                onSubmitted: page.ps.submit()
            }
            Label_ {
                text: page.ps ? page.ps.texts.password : ""
            }
            AppTextField {
                id: passwordField
                objectName: "password_field"
                Layout.fillWidth: true
                hint: page.ps ? page.ps.texts.placeholder_pass : ""
                echoMode: page.ps && page.ps.passwordVisible ? TextInput.Normal : TextInput.Password
                field.passwordCharacter: "•"
                text: page.ps ? page.ps.password : ""
                onTextChanged: if (page.ps) page.ps.password = text
                field.onAccepted: codeField.field.forceActiveFocus()
                suffix: Component {
                    ToolButton {
                        objectName: "password_visibility_toggle"
                        implicitWidth: 32
                        implicitHeight: 32
                        ToolTip.text: page.ps ? page.ps.texts.password_visiblility_toggle : ""
                        contentItem: Glyph {
                            name: page.ps && page.ps.passwordVisible ? "visibility" : "visibility_off"
                            size: 20
                            color: "black"
                        }
                        onClicked: page.ps.passwordVisible = !page.ps.passwordVisible
                    }
                }
            }
            Label_ {
                text: page.ps ? page.ps.texts.verification_code : ""
            }
            RowLayout {
                visible: page.ps && page.ps.method === "username"
                spacing: 12
                Rectangle {
                    objectName: "captcha_box"
                    Layout.preferredWidth: 100
                    Layout.preferredHeight: 100
                    color: "white"
                    border.color: "#33000000"
                    BusyIndicator {
                        anchors.centerIn: parent
                        visible: page.ps ? page.ps.captchaLoading : false
                        running: visible
                    }
                    Image {
                        objectName: "captcha_image"
                        anchors.fill: parent
                        anchors.margins: 2
                        visible: page.ps ? !page.ps.captchaLoading : false
                        fillMode: Image.PreserveAspectFit
                        source: page.ps && page.ps.captchaImage !== "" ? page.ps.captchaImage : "qrc:/assets/images/captcha_placeholder.jpg"
                        onStatusChanged: if (status === Image.Error) source = "qrc:/assets/images/captcha_placeholder.jpg"
                    }
                }
                ToolButton {
                    objectName: "captcha_refresh_button"
                    visible: page.ps ? !page.ps.captchaLoading && page.ps.countdown === 0 : false
                    ToolTip.text: "Reload"
                    contentItem: Glyph {
                        name: "refresh"
                        size: 24
                    }
                    onClicked: page.ps.resendCode()
                }
            }
            AppTextField {
                id: codeField
                objectName: "verification_code_field"
                Layout.fillWidth: true
                hint: page.ps ? page.ps.texts.placeholder_verification_code : ""
                field.inputMethodHints: Qt.ImhDigitsOnly
                field.validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                text: page.ps ? page.ps.code : ""
                onTextChanged: if (page.ps) page.ps.code = text
                field.onAccepted: {
                    if (page.ps.type === "register") {
                        referralField.field.forceActiveFocus()
                    } else {
                        codeField.field.focus = false
                        page.ps.submit()
                    }
                }
            }
            Text {
                visible: page.ps && page.ps.method !== "username"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 14
                color: AppTheme.textColor
                text: page.ps ? page.ps.texts.code_not_receive : ""
            }
            LinkText {
                objectName: "code_resend_button"
                visible: page.ps && page.ps.method !== "username"
                Layout.alignment: Qt.AlignLeft
                enabled: page.ps ? page.ps.countdown === 0 : false
                color: enabled ? AppTheme.accentColor : AppTheme.textColor
                text: page.ps ? page.ps.resendLabel : ""
                onActivated: page.ps.resendCode()
            }
            Label_ {
                visible: page.ps && page.ps.type === "register"
                text: page.ps ? page.ps.texts.referralLabel : ""
            }
            AppTextField {
                id: referralField
                objectName: "referral_code_field"
                visible: page.ps && page.ps.type === "register"
                Layout.fillWidth: true
                hint: page.ps ? page.ps.texts.placeholder_referral_code : ""
                text: page.ps ? page.ps.referral : ""
                onTextChanged: if (page.ps) page.ps.referral = text
                field.onAccepted: consent.forceActiveFocus()
            }
            RowLayout {
                visible: page.ps && page.ps.type === "register"
                Layout.fillWidth: true
                CheckBox {
                    id: consent
                    objectName: "newsletter_checkbox"
                    checked: page.ps ? page.ps.newsletter : true
                    onToggled: page.ps.newsletter = checked
                }
                Text {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 14
                    color: AppTheme.textColor
                    text: page.ps ? page.ps.texts.signup_agreement_checkbox : ""
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: page.ps.toggleNewsletter()
                    }
                }
            }
            FocusScope {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                Layout.bottomMargin: 24
                // Up to the button's own width, never wider than the column.
                Layout.fillWidth: true
                Layout.maximumWidth: submitButton.implicitWidth
                implicitWidth: submitButton.implicitWidth
                implicitHeight: submitButton.implicitHeight
                Keys.onPressed: function (event) {
                    if (page.ps)
                        page.ps.buttonKey(event.key, event.text)
                    event.accepted = false
                }
                SubmitButton {
                    id: submitButton
                    objectName: "register_submit_button"
                    label: page.ps ? page.ps.texts.submit : ""
                    busy: !!(page.ps && page.ps.busy)
                    onClicked: page.ps.submit()
                }
            }
        }
    }
}
