import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// The withdraw form: the agent's wallet, an amount, the submit button and
// the notice where the language has one.
ColumnLayout {
    id: form
    property RewardsFormState formState
    property alias actions: formActions
    spacing: 12

    RewardsFormActions { id: formActions; form: form.formState }

    RewardsTitle {
        Layout.fillWidth: true
        text: formActions.texts.usdt_wallet_addr
    }
    Text {
        objectName: "withdrawWallet"
        Layout.fillWidth: true
        text: formActions.walletText
        textFormat: Text.PlainText
        font.family: AppTheme.fontFamily
        font.pixelSize: 14
        color: AppTheme.textColor
        wrapMode: Text.WrapAnywhere
    }
    RewardsTitle {
        Layout.fillWidth: true
        text: formActions.texts.withdraw_select_label
    }
    RewardsDropDown {
        objectName: "withdrawDropDown"
        Layout.fillWidth: true
        enabled: formActions.optionLabels.length > 0
        model: formActions.optionLabels
        chosenIndex: formActions.selectedOptionIndex
        hint: formActions.texts.placeholder_withdraw_select
        onChosen: index => formActions.selectOption(index)
    }
    AppButton {
        objectName: "withdrawSubmitButton"
        visible: formActions.hasOption
        Layout.fillWidth: true
        text: formActions.texts.withdraw_submit
        onClicked: formActions.submitWithdrawal()
    }
    Rectangle {
        objectName: "withdrawNotice"
        visible: formActions.noticeText !== ""
        Layout.fillWidth: true
        radius: 8
        color: Qt.rgba(RewardStyles.accentColor.r, RewardStyles.accentColor.g, RewardStyles.accentColor.b, 0.12)
        border.width: 1
        border.color: RewardStyles.accentColor
        implicitHeight: notice.implicitHeight + 20
        Text {
            id: notice
            anchors.fill: parent
            anchors.margins: 10
            text: formActions.noticeText
            textFormat: Text.PlainText
            font.family: AppTheme.fontFamily
            font.pixelSize: 13
            color: AppTheme.textColor
            wrapMode: Text.Wrap
        }
    }
}
