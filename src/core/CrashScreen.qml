import QtQuick
import QtQuick.Controls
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

    readonly property color errorColour: "#D32F2F"

    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 16

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8

            Rectangle {
                objectName: "errorIcon"
                Layout.preferredWidth: 50
                Layout.preferredHeight: 50
                radius: 25
                color: page.errorColour

                Label {
                    anchors.centerIn: parent
                    text: "!"
                    color: "white"
                    font.bold: true
                    font.pixelSize: 34
                }
            }

            Label {
                objectName: "stageLabel"
                text: page.errorLabel + " " + page.stageText
                color: page.errorColour
                font.bold: true
                font.pixelSize: 50
            }
        }

        Label {
            Layout.fillWidth: true
            text: page.titleText
            font.bold: true
            font.pixelSize: 24
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        Label {
            Layout.fillWidth: true
            text: page.messageText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        Label {
            objectName: "crashTextLabel"
            Layout.fillWidth: true
            text: page.crashText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}
