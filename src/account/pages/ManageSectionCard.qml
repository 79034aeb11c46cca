import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// One section of the account management page: the title with its
// "update" / "cancel" button, the current value, the form while editing
// and the description.
Rectangle {
    id: card
    property ManageSectionState section
    default property alias form: formHolder.data

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 32
    radius: 12
    color: AppTheme.folder === "tesmo" ? "white" : "#1AFFFFFF"

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: card.width - 32
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: AppTheme.fontFamily
                font.pixelSize: 16
                font.bold: true
                color: AppTheme.textColor
                text: card.section ? card.section.title : ""
            }
            AbstractButton {
                id: toggle
                objectName: "section_toggle_button"
                implicitWidth: Math.max(50, toggleLabel.implicitWidth + 24)
                implicitHeight: 40
                onClicked: card.section.toggleEditing()
                background: Rectangle {
                    radius: AppTheme.folder === "tesmo" ? 8 : height / 2
                    color: AppTheme.accentColor
                }
                contentItem: Text {
                    id: toggleLabel
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 14
                    font.bold: true
                    color: "white"
                    text: card.section ? card.section.texts[card.section.editing ? "cancel" : "update"] : ""
                }
            }
        }
        Text {
            objectName: "section_current_value"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: AppTheme.fontFamily
            font.pixelSize: 14
            color: AppTheme.textColor
            text: card.section ? card.section.currentValue : ""
        }
        ColumnLayout {
            id: formHolder
            visible: card.section ? card.section.editing : false
            Layout.fillWidth: true
            // The fields ask for more than the card has; they get the card's width.
            Layout.maximumWidth: column.width
            spacing: 8
        }
        Text {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.family: AppTheme.fontFamily
            font.pixelSize: 12
            color: AppTheme.textColor
            opacity: 0.8
            text: card.section ? card.section.description : ""
        }
    }
}
