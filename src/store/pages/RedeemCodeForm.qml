import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// The redeem-code form: the title, the code field (its keyboard action
// submits), the description for paying users and the redeem button.
ColumnLayout {
    id: form
    property RedeemCodeFormState formState
    readonly property color brand: AppTheme.isSibling ? "#F8B500" : "#0EBA6C"
    spacing: 10

    Text {
        Layout.fillWidth: true
        text: form.formState ? form.formState.titleText : ""
        textFormat: Text.PlainText
        font.family: AppTheme.fontFamily
        font.pixelSize: 18
        font.bold: true
        color: AppTheme.textColor
    }
    AppTextField {
        id: codeField
        objectName: "redeemCodeField"
        Layout.fillWidth: true
        hint: form.formState ? form.formState.hintText : ""
        field.color: form.brand
        field.inputMethodHints: Qt.ImhNoPredictiveText
        field.onAccepted: form.formState.submit()
        Binding {
            target: codeField.field
            property: "text"
            value: form.formState ? form.formState.code : ""
        }
        field.onTextEdited: form.formState.code = codeField.field.text
    }
    Text {
        objectName: "redeemDescription"
        visible: form.formState && form.formState.showDescription
        Layout.fillWidth: true
        text: form.formState ? form.formState.descriptionText : ""
        textFormat: Text.PlainText
        font.family: AppTheme.fontFamily
        font.pixelSize: 13
        color: AppTheme.textColor
        wrapMode: Text.Wrap
    }
    AppButton {
        objectName: "redeemButton"
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: RewardStyles.tablet ? 400 : form.width
        labelSize: 20
        text: form.formState ? form.formState.buttonText : ""
        onClicked: form.formState.submit()
    }
}
