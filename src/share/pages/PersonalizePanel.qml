import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// The signature and the message of a poster, in one section that opens on
// a tap of its header.
Rectangle {
    id: panel
    objectName: "personalizePanel"
    property PersonalizePanelState panelState
    readonly property var texts: panelState ? panelState.texts : ({})
    property color accentColor: "#0EBA6C"
    width: parent ? parent.width : 360
    implicitHeight: content.implicitHeight + 24
    radius: 12
    color: AppTheme.cardColor
    border.color: AppTheme.cardEdgeColor
    border.width: 1

    ColumnLayout {
        id: content
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 10

        ItemDelegate {
            objectName: "personalizeHeader"
            Layout.fillWidth: true
            padding: 0
            onClicked: panel.panelState.expanded = !panel.panelState.expanded
            contentItem: RowLayout {
                spacing: 10
                Glyph { name: "edit"; size: 22; color: panel.accentColor }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: panel.texts.title || ""
                        textFormat: Text.PlainText
                        font.pixelSize: 16
                        font.bold: true
                        color: AppTheme.textColor
                        wrapMode: Text.Wrap
                    }
                    Label {
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: panel.texts.subtitle || ""
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: AppTheme.textColor
                        opacity: 0.7
                        wrapMode: Text.Wrap
                    }
                }
                Glyph {
                    name: panel.panelState && panel.panelState.expanded ? "expand_less" : "expand_more"
                    size: 22
                    color: AppTheme.textColor
                }
            }
        }

        ColumnLayout {
            objectName: "personalizeBody"
            visible: panel.panelState ? panel.panelState.expanded : false
            Layout.fillWidth: true
            spacing: 8

            Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.cardEdgeColor }

            Label {
                text: panel.texts.signatureLabel || ""
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.bold: true
                color: AppTheme.textColor
            }
            TextField {
                id: signatureField
                objectName: "signatureField"
                Layout.fillWidth: true
                text: panel.panelState ? panel.panelState.signature : ""
                placeholderText: panel.texts.signaturePlaceholder || ""
                selectByMouse: true
                rightPadding: signatureClear.visible ? signatureClear.width + 8 : 12
                onTextEdited: panel.panelState.signature = text
                Keys.onReturnPressed: messageField.forceActiveFocus()
                Keys.onEnterPressed: messageField.forceActiveFocus()
                KeyNavigation.tab: messageField
                ToolButton {
                    id: signatureClear
                    objectName: "signatureClear"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: signatureField.text !== ""
                    contentItem: Glyph { name: "close"; size: 18; color: AppTheme.textColor }
                    onClicked: panel.panelState.clearSignature()
                }
            }
            Label {
                Layout.fillWidth: true
                visible: text !== ""
                text: panel.texts.signatureNote || ""
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: AppTheme.textColor
                opacity: 0.7
                wrapMode: Text.Wrap
            }

            Label {
                text: panel.texts.messageLabel || ""
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.bold: true
                color: AppTheme.textColor
            }
            ScrollView {
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(messageField.implicitHeight, messageField.font.pixelSize * 1.4 * 5 + 24)
                TextArea {
                    id: messageField
                    objectName: "messageField"
                    text: panel.panelState ? panel.panelState.message : ""
                    placeholderText: panel.texts.messagePlaceholder || ""
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    rightPadding: messageClear.visible ? messageClear.width + 8 : 12
                    onTextChanged: if (panel.panelState && text !== panel.panelState.message) panel.panelState.message = text
                    ToolButton {
                        id: messageClear
                        objectName: "messageClear"
                        anchors.right: parent.right
                        anchors.top: parent.top
                        visible: messageField.text !== ""
                        contentItem: Glyph { name: "close"; size: 18; color: AppTheme.textColor }
                        onClicked: panel.panelState.clearMessage()
                    }
                }
            }
            Label {
                Layout.fillWidth: true
                visible: text !== ""
                text: panel.texts.messageNote || ""
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: AppTheme.textColor
                opacity: 0.7
                wrapMode: Text.Wrap
            }

            RowLayout {
                Layout.fillWidth: true
                AppButton {
                    objectName: "personalizeSave"
                    visible: panel.panelState ? panel.panelState.hasSave : false
                    enabled: panel.panelState ? panel.panelState.saveEnabled : false
                    text: panel.texts.save || ""
                    onClicked: panel.panelState.save()
                }
                Item { Layout.fillWidth: true }
                AppButton {
                    objectName: "personalizeReset"
                    kind: "app"
                    text: panel.texts.reset || ""
                    onClicked: panel.panelState.reset()
                }
            }
        }
    }
}
