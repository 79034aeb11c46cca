import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// The coupon code: a small "apply coupon" button, or the open field with its
// apply button (before a check) or its clear icon (after one).
Item {
    id: root
    property StorePageState storeState
    readonly property bool open: storeState !== null && storeState.coupon.open
    implicitWidth: open ? 220 : closedButton.implicitWidth
    implicitHeight: open ? 40 : closedButton.implicitHeight

    Button {
        id: closedButton
        objectName: "applyCouponButton"
        visible: !root.open
        flat: true
        contentItem: Row {
            spacing: 4
            Text { font.family: AppTheme.iconFamily; font.pixelSize: 16; textFormat: Text.PlainText; text: String.fromCodePoint(0xe54e); color: AppTheme.accentColor; anchors.verticalCenter: parent.verticalCenter }
            Text { textFormat: Text.PlainText; text: root.storeState ? root.storeState.labels.apply_coupon : ""; font.pixelSize: 13; color: AppTheme.accentColor; anchors.verticalCenter: parent.verticalCenter }
        }
        onClicked: root.storeState.coupon.toggleOpen()
    }
    Rectangle {
        visible: root.open
        anchors.fill: parent
        radius: 6
        color: "white"
        border.width: 1
        border.color: root.storeState && root.storeState.coupon.error ? "red" : (root.storeState && root.storeState.coupon.valid ? AppTheme.accentColor : "#BDBDBD")
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 4
            spacing: 4
            TextInput {
                id: input
                objectName: "couponInput"
                Layout.fillWidth: true
                clip: true
                color: "black"
                font.pixelSize: 14
                readOnly: root.storeState !== null && root.storeState.coupon.valid
                text: root.storeState ? root.storeState.coupon.text : ""
                onTextEdited: root.storeState.coupon.edited(text)
                onAccepted: root.storeState.applyCoupon()
                Text {
                    visible: input.text === ""
                    text: root.storeState ? root.storeState.labels.enter_coupon : ""
                    textFormat: Text.PlainText
                    color: "#9E9E9E"
                    font.pixelSize: 14
                }
            }
            Button {
                objectName: "couponApplyButton"
                visible: root.storeState !== null && !root.storeState.coupon.valid && !root.storeState.coupon.error
                flat: true
                text: root.storeState ? root.storeState.labels.apply_button : ""
                onClicked: root.storeState.applyCoupon()
            }
            ToolButton {
                objectName: "couponClearButton"
                visible: root.storeState !== null && (root.storeState.coupon.valid || root.storeState.coupon.error)
                contentItem: Glyph { name: "close"; size: 18; color: "#616161" }
                onClicked: root.storeState.coupon.clear()
            }
        }
    }
}
