import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// The agent page: the wallet address and contact e-mail, the save button,
// and the ways on to the referral poster and the withdraw form.
AppPage {
    id: page
    property AgentPageState pageState

    titleText: pageState ? pageState.titleText : ""

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        clip: true

        ColumnLayout {
            id: column
            x: 20
            y: 20
            width: scroller.width - 40
            spacing: 12

            HtmlText {
                visible: page.pageState && page.pageState.descIsHtml
                Layout.fillWidth: true
                html: visible ? page.pageState.descText : ""
            }
            Text {
                visible: page.pageState && !page.pageState.descIsHtml
                Layout.fillWidth: true
                text: page.pageState ? page.pageState.descText : ""
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 14
                color: AppTheme.textColor
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            RewardsTitle {
                Layout.fillWidth: true
                text: page.pageState ? page.pageState.text("usdt_wallet_addr") : ""
            }
            AppTextField {
                id: walletField
                objectName: "agentWalletField"
                Layout.fillWidth: true
                hint: page.pageState ? page.pageState.text("placeholder_usdt_wallet_addr") : ""
                field.onTextEdited: page.pageState.wallet = walletField.field.text
                field.onAccepted: emailField.field.forceActiveFocus()
                Binding { target: walletField.field; property: "text"; value: page.pageState ? page.pageState.wallet : "" }
            }
            RewardsTitle {
                Layout.fillWidth: true
                text: page.pageState ? page.pageState.textFirst(["agent_contact_email", "email"]) : ""
            }
            AppTextField {
                id: emailField
                objectName: "agentEmailField"
                Layout.fillWidth: true
                hint: page.pageState ? page.pageState.textFirst(["placeholder_agent_contact_email", "placeholder_email"]) : ""
                field.inputMethodHints: Qt.ImhEmailCharactersOnly
                field.onTextEdited: page.pageState.email = emailField.field.text
                field.onAccepted: page.pageState.save()
                Binding { target: emailField.field; property: "text"; value: page.pageState ? page.pageState.email : "" }
            }
            AppButton {
                objectName: "agentSaveButton"
                Layout.fillWidth: true
                text: page.pageState ? page.pageState.text("save") : ""
                onClicked: page.pageState.save()
            }
            GridLayout {
                id: actionRow
                objectName: "agentActionRow"
                Layout.fillWidth: true
                readonly property bool two: page.pageState && page.pageState.withdrawEnabled
                columns: two && page.pageState.buttonsSideBySide(width) ? 2 : 1
                columnSpacing: 10
                rowSpacing: 10
                RewardsCardButton {
                    objectName: "goToShareButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: page.pageState ? page.pageState.text("go_to_share_btn") : ""
                    onClicked: page.pageState.goToShare()
                }
                RewardsCardButton {
                    objectName: "agentWithdrawButton"
                    visible: actionRow.two
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: page.pageState ? page.pageState.text("agent_withdraw_btn") : ""
                    onClicked: page.pageState.goToWithdraw()
                }
            }
        }
    }
}
