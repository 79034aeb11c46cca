import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// The first step of sign-up and password setting: the contact a code is
// sent to, by the methods the server offers.
AppPage {
    id: page
    property VerifyCodePageState pageState
    readonly property var ps: pageState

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
            spacing: 8

            FutureAssetImage {
                objectName: "codeLogo"
                Layout.fillWidth: true
                Layout.preferredHeight: 153
                fallbackToIcon: false
                pathTemplate: page.ps ? page.ps.logoPath : ""
            }
            Text {
                objectName: "codeTitle"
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
            Text {
                objectName: "codePrompt"
                Layout.fillWidth: true
                Layout.topMargin: 12
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 18
                font.bold: true
                color: AppTheme.textColor
                text: page.ps ? page.ps.prompt : ""
            }
            EmailAutocompleteField {
                id: emailField
                visible: page.ps && page.ps.method === "email"
                Layout.fillWidth: true
                hint: page.ps ? page.ps.emailHint : ""
                text: page.ps ? page.ps.emailText : ""
                onTextChanged: if (page.ps) page.ps.emailText = text
                onSubmitted: page.ps.submit()
            }
            PhoneField {
                id: phoneField
                visible: page.ps && page.ps.method === "phone"
                Layout.fillWidth: true
                phoneState: page.ps ? page.ps.phoneField : null
                hint: page.ps ? page.ps.texts.phoneHint : ""
                onSubmitted: page.ps.submit()
            }
            ColumnLayout {
                visible: page.ps && page.ps.method === "username"
                Layout.fillWidth: true
                spacing: 4
                Repeater {
                    model: page.ps ? page.ps.usernameSuggestions : []
                    delegate: RadioButton {
                        required property string modelData
                        Layout.fillWidth: true
                        objectName: "suggestion_" + modelData
                        text: modelData
                        checked: page.ps && !page.ps.customUsername && page.ps.selectedSuggestion === modelData
                        onClicked: page.ps.selectSuggestion(modelData, false)
                    }
                }
                RadioButton {
                    objectName: "custom_username_option"
                    visible: page.ps && page.ps.usernameSuggestions.length > 0
                    Layout.fillWidth: true
                    text: page.ps ? page.ps.texts.create_username_option : ""
                    checked: page.ps ? page.ps.customUsername : true
                    onClicked: page.ps.selectSuggestion("", true)
                }
                UsernameField {
                    id: usernameField
                    visible: page.ps ? page.ps.customUsername : true
                    Layout.fillWidth: true
                    hint: page.ps ? page.ps.texts.usernameHint : ""
                    text: page.ps ? page.ps.usernameText : ""
                    onEdited: function (value) { page.ps.usernameText = value }
                    onSubmitted: page.ps.submit()
                }
                Text {
                    visible: usernameField.visible
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 12
                    color: AppTheme.textColor
                    text: page.ps ? page.ps.texts.valid_username_req_title : ""
                }
            }
            SubmitButton {
                id: sendButton
                objectName: "verification_submit_button"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                label: page.ps ? page.ps.sendLabel : ""
                busy: !!(page.ps && page.ps.busy && page.ps.busyButton === "send")
                onClicked: page.ps.submit()
                Keys.onPressed: function (event) {
                    if (page.ps)
                        page.ps.buttonKey(event.key, event.text)
                    event.accepted = false
                }
            }
            RowLayout {
                visible: page.ps && page.ps.type === "register" && page.ps.methods.length >= 2
                Layout.fillWidth: true
                Layout.topMargin: 8
                Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: "#33000000" }
                Text {
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 14
                    color: AppTheme.textColor
                    text: page.ps ? page.ps.texts.connect_or_label : ""
                }
                Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: "#33000000" }
            }
            Repeater {
                model: page.ps ? page.ps.otherMethods : []
                delegate: AbstractButton {
                    id: methodButton
                    required property string modelData
                    objectName: modelData + "_register_button"
                    Layout.fillWidth: true
                    implicitHeight: 46
                    enabled: !(page.ps.busy && page.ps.busyButton === "username" && modelData === "username")
                    hoverEnabled: true
                    onClicked: page.ps.chooseMethod(modelData)
                    background: Rectangle {
                        radius: AppTheme.radiusFor(methodButton.height)
                        color: methodButton.hovered ? "#14FFFFFF" : "transparent"
                        border.width: methodButton.visualFocus ? 2 : 1
                        border.color: AppTheme.textColor
                    }
                    contentItem: Text {
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 16
                        font.bold: true
                        color: AppTheme.textColor
                        opacity: methodButton.enabled ? 1 : 0.5
                        text: page.ps ? (page.ps.methodLabels[methodButton.modelData] || "") : ""
                    }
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
                    text: page.ps ? page.ps.texts.has_account : ""
                }
                LinkText {
                    objectName: "code_login_button"
                    underline: true
                    text: page.ps ? page.ps.texts.login : ""
                    onActivated: page.ps.goToLogin()
                }
            }
        }
    }
}
