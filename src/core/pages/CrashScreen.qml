import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvinet

// Replaces the whole UI when start-up fails; needs nothing but its texts.
Page {
    id: page

    property string errorLabel
    property string stageText
    property string titleText
    property string messageText
    property string crashText

    readonly property color errorColour: "#F44336"

    // Black text on a light page, whatever the brand would have chosen.
    Material.theme: Material.Light
    Material.foreground: "black"
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 0

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8

            CrashErrorGlyph {
                objectName: "errorIcon"
                color: page.errorColour
            }

            Label {
                objectName: "stageLabel"
                text: page.errorLabel + " " + page.stageText
                textFormat: Text.PlainText
                color: page.errorColour
                font.bold: true
                font.pixelSize: 50
            }
        }

        Label {
            Layout.topMargin: 16
            Layout.fillWidth: true
            text: page.titleText
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: 24
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        Label {
            Layout.topMargin: 8
            Layout.fillWidth: true
            text: page.messageText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        Label {
            objectName: "crashTextLabel"
            Layout.fillWidth: true
            visible: page.crashText !== ""
            text: page.crashText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}
