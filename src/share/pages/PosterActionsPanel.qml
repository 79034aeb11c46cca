import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// Save or share the poster image, mail the code, copy or share the link and
// the code.
Rectangle {
    id: panel
    objectName: "posterActionsPanel"
    property PosterActionsPanelState panelState
    readonly property var texts: panelState ? panelState.texts : ({})
    property color accentColor: "#0EBA6C"
    width: parent ? parent.width : 360
    implicitHeight: content.implicitHeight + 24
    radius: 12
    color: AppTheme.cardColor
    border.color: AppTheme.cardEdgeColor
    border.width: 1

    component SecondaryButton: AppButton {
        kind: "app"
        fillColor: AppTheme.cardColor
        labelColor: AppTheme.textColor
    }

    ColumnLayout {
        id: content
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 10

        Label {
            text: panel.texts.title || ""
            textFormat: Text.PlainText
            font.pixelSize: 16
            font.bold: true
            color: AppTheme.textColor
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            AppButton {
                objectName: "posterSaveImage"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: panel.texts.save || ""
                onClicked: panel.panelState.saveImage()
            }
            SecondaryButton {
                objectName: "posterShareImage"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: panel.texts.share || ""
                onClicked: panel.panelState.shareImage()
            }
        }

        Rectangle {
            visible: panel.panelState ? panel.panelState.hasCode : false
            Layout.fillWidth: true; height: 1; color: AppTheme.cardEdgeColor
        }
        ColumnLayout {
            objectName: "posterEmailSection"
            visible: panel.panelState ? panel.panelState.hasCode : false
            Layout.fillWidth: true
            spacing: 6
            Label {
                text: panel.texts.emailTitle || ""
                textFormat: Text.PlainText
                font.pixelSize: 15
                font.bold: true
                color: AppTheme.textColor
            }
            TextField {
                id: emailField
                objectName: "email_field"
                Layout.fillWidth: true
                text: panel.panelState ? panel.panelState.email : ""
                placeholderText: panel.texts.emailHint || ""
                color: panel.accentColor
                selectByMouse: true
                inputMethodHints: Qt.ImhEmailCharactersOnly
                onTextEdited: panel.panelState.email = text
                Keys.onReturnPressed: { panel.panelState.submitAddress(); emailField.cursorPosition = emailField.text.length }
                Keys.onEnterPressed: { panel.panelState.submitAddress(); emailField.cursorPosition = emailField.text.length }
                Keys.onDownPressed: panel.panelState.moveHighlight(1)
                Keys.onUpPressed: panel.panelState.moveHighlight(-1)
            }
            ListView {
                id: suggestionList
                objectName: "emailSuggestions"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(count, 4) * 32
                visible: emailField.activeFocus && count > 0
                clip: true
                model: panel.panelState ? panel.panelState.suggestions : []
                currentIndex: panel.panelState ? panel.panelState.highlighted : 0
                onCurrentIndexChanged: positionViewAtIndex(currentIndex, ListView.Contain)
                delegate: ItemDelegate {
                    width: suggestionList.width
                    height: 32
                    highlighted: index === suggestionList.currentIndex
                    background: Rectangle { color: parent.highlighted ? AppTheme.focusColor : "transparent" }
                    contentItem: Label { textFormat: Text.PlainText; text: modelData; color: AppTheme.textColor; verticalAlignment: Text.AlignVCenter }
                    onClicked: { panel.panelState.chooseSuggestion(index); emailField.forceActiveFocus() }
                }
            }
            Label {
                objectName: "emailError"
                Layout.fillWidth: true
                visible: text !== ""
                text: panel.panelState ? panel.panelState.errorText : ""
                textFormat: Text.PlainText
                color: AppTheme.errorTextColor
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
            ProgressBar {
                Layout.fillWidth: true
                visible: panel.panelState ? panel.panelState.sending : false
                indeterminate: true
            }
            SecondaryButton {
                objectName: "posterSendEmail"
                Layout.fillWidth: true
                enabled: panel.panelState ? !panel.panelState.sending : false
                text: panel.texts.emailButton || ""
                onClicked: panel.panelState.sendEmail()
            }
        }

        Rectangle {
            visible: panel.panelState ? panel.panelState.hasLink : false
            Layout.fillWidth: true; height: 1; color: AppTheme.cardEdgeColor
        }
        ColumnLayout {
            id: linkSection
            objectName: "posterLinkSection"
            visible: panel.panelState ? panel.panelState.hasLink : false
            Layout.fillWidth: true
            spacing: 6
            Label {
                text: panel.panelState ? panel.panelState.linkLabel : ""
                textFormat: Text.PlainText
                font.pixelSize: 15
                font.bold: true
                color: AppTheme.textColor
            }
            Label {
                objectName: "posterLinkText"
                Layout.fillWidth: true
                text: panel.panelState ? panel.panelState.link : ""
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                color: AppTheme.textColor
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                SecondaryButton {
                    objectName: "posterCopyLink"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: panel.texts.copy || ""
                    onClicked: panel.panelState.copyLink(panel)
                }
                SecondaryButton {
                    objectName: "posterShareLink"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: panel.texts.share || ""
                    onClicked: panel.panelState.shareLink(panel)
                }
            }
        }

        Rectangle {
            visible: panel.panelState ? panel.panelState.hasCode : false
            Layout.fillWidth: true; height: 1; color: AppTheme.cardEdgeColor
        }
        ColumnLayout {
            objectName: "posterCodeActions"
            visible: panel.panelState ? panel.panelState.hasCode : false
            Layout.fillWidth: true
            spacing: 6
            Label {
                text: panel.panelState ? panel.panelState.codeLabel : ""
                textFormat: Text.PlainText
                font.pixelSize: 15
                font.bold: true
                color: AppTheme.textColor
            }
            Label {
                Layout.fillWidth: true
                text: panel.panelState ? panel.panelState.code : ""
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                color: AppTheme.textColor
            }
            SecondaryButton {
                objectName: "posterCopyCode"
                Layout.fillWidth: true
                text: panel.texts.copy || ""
                onClicked: panel.panelState.copyCode(panel)
            }
        }
    }
}
