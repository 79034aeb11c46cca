import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// The points-redeem form: a points plan, then redeem it for this account or
// as a gift card for a friend.
ColumnLayout {
    id: form
    property RewardsFormState formState
    property alias actions: formActions
    spacing: 12

    RewardsFormActions { id: formActions; form: form.formState }

    RewardsTitle {
        Layout.fillWidth: true
        text: formActions.texts.plan_select_label
    }
    RewardsDropDown {
        objectName: "planDropDown"
        Layout.fillWidth: true
        model: formActions.planLabels
        chosenIndex: formActions.selectedPlanIndex
        hint: formActions.texts.placeholder_plan_select
        onChosen: index => formActions.selectPlan(index)
    }
    AppButton {
        objectName: "redeemPassButton"
        visible: formActions.hasPlan
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: RewardStyles.tablet ? 400 : form.width
        text: formActions.texts.redeem_pass
        onClicked: formActions.confirmPointsRedeem("plan")
    }
    RewardsCardButton {
        objectName: "sendToFriendButton"
        visible: formActions.hasPlan
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: RewardStyles.tablet ? 400 : form.width
        text: formActions.texts.send_to_friend
        onClicked: formActions.confirmPointsRedeem("store_credit")
    }
}
