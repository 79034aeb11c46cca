import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvinet

// The dialog that adds a bookmark: a name, a required URL, and a confirm
// button that stays grey while the URL is empty.
Item {
    id: root
    property BookmarkAddDialogState dialogState
    property real availableWidth: 340
    property real availableHeight: 600
    readonly property bool wide: Window.window ? Window.window.width >= 600 : false

    Material.theme: Material.Light
    Material.foreground: "#DD000000"
    implicitWidth: wide ? Math.min(400, availableWidth) : availableWidth
    implicitHeight: Math.min(content.implicitHeight + 40, wide ? Math.min(400, availableHeight) : availableHeight)
    width: implicitWidth
    height: implicitHeight

    function t(key) { return root.dialogState ? root.dialogState.text(key) : "" }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: "white"
    }
    MouseArea { anchors.fill: parent }

    Column {
        id: content
        x: 20
        y: 20
        width: parent.width - 40
        spacing: 8
        Text {
            width: parent.width
            text: root.t("bookmark_popup_title")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: AppTheme.fontFamily
            font.pixelSize: 18
            font.bold: true
            color: "black"
        }
        Text {
            text: root.t("bookmark_popup_name")
            textFormat: Text.PlainText
            font.family: AppTheme.fontFamily
            font.pixelSize: 13
            color: "black"
        }
        AppTextField {
            objectName: "bookmarkNameField"
            width: content.width
            hint: root.t("placeholder_bookmark_name")
            onTextChanged: if (root.dialogState) root.dialogState.name = text
            field.onAccepted: urlField.field.forceActiveFocus()
        }
        Row {
            spacing: 6
            Text {
                text: root.t("bookmark_popup_url")
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 13
                color: "black"
            }
            Text {
                visible: root.dialogState ? root.dialogState.urlEmpty : true
                text: root.t("required")
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 12
                color: "#D32F2F"
            }
        }
        AppTextField {
            id: urlField
            objectName: "bookmarkUrlField"
            width: content.width
            onTextChanged: if (root.dialogState) root.dialogState.url = text
            field.onAccepted: root.dialogState.confirm()
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            Button {
                objectName: "bookmarkCancel"
                flat: true
                text: root.t("cancel")
                onClicked: root.dialogState.cancel()
            }
            Button {
                objectName: "bookmarkConfirm"
                text: root.t("bookmark_popup_add")
                highlighted: true
                Material.accent: root.dialogState && !root.dialogState.urlEmpty ? AppTheme.accentColor : "#BDBDBD"
                onClicked: root.dialogState.confirm()
            }
        }
    }
}
