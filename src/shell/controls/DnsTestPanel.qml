import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// The DNS speed test: a title, the message or the table of the last run, and
// the button that starts a run. Everything it shows comes from its state.
Item {
    id: panel
    property DnsTestPanelState panelState: DnsTestPanelState {}
    readonly property color textColor: AppTheme.textColor

    implicitWidth: 360
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 12

        Text {
            objectName: "dnsTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: panel.panelState.titleText
            textFormat: Text.PlainText
            font.family: AppTheme.fontFamily
            font.pixelSize: 20
            font.bold: true
            color: AppTheme.accentColor
        }
        Text {
            objectName: "dnsMessage"
            visible: !panel.panelState.hasResults
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: panel.panelState.messageText
            textFormat: Text.PlainText
            font.family: AppTheme.fontFamily
            font.pixelSize: 14
            color: panel.textColor
        }
        Text {
            visible: panel.panelState.hasResults
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: panel.panelState.resultHeading
            textFormat: Text.PlainText
            font.family: AppTheme.fontFamily
            font.pixelSize: 16
            font.bold: true
            color: panel.textColor
        }
        GridLayout {
            objectName: "dnsTable"
            visible: panel.panelState.hasResults
            Layout.alignment: Qt.AlignHCenter
            columns: 2
            columnSpacing: 24
            rowSpacing: 6

            Text {
                Layout.row: 0
                Layout.column: 0
                text: panel.panelState.metricHeading
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 14
                font.bold: true
                color: panel.textColor
            }
            Text {
                Layout.row: 0
                Layout.column: 1
                Layout.alignment: Qt.AlignRight
                text: panel.panelState.valueHeading
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 14
                font.bold: true
                color: panel.textColor
            }
            Repeater {
                model: panel.panelState.rows
                delegate: Text {
                    required property var modelData
                    required property int index
                    Layout.row: index + 1
                    Layout.column: 0
                    text: modelData.label
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 14
                    color: panel.textColor
                }
            }
            Repeater {
                model: panel.panelState.rows
                delegate: Text {
                    required property var modelData
                    required property int index
                    Layout.row: index + 1
                    Layout.column: 1
                    Layout.alignment: Qt.AlignRight
                    text: modelData.value
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 14
                    color: panel.textColor
                }
            }
        }
        AppButton {
            objectName: "dnsButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredHeight: 50
            Layout.preferredWidth: panel.panelState.tablet ? 400 : panel.width
            text: panel.panelState.buttonText
            onClicked: panel.panelState.start()
        }
    }
}
