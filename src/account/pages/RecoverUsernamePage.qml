import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

AppPage {
    id: page
    property RecoverUsernamePageState pageState
    readonly property color plainColor: AppTheme.isSibling ? "black" : "white"

    titleText: pageState ? pageState.text("recover_username_title") : ""

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width - 40
            x: 20
            spacing: 0

            Text {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 16
                font.bold: true
                color: AppTheme.textColor
                text: page.pageState ? page.pageState.text("recovered_username_section_title") : ""
            }
            BusyIndicator {
                objectName: "recoverLoading"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 10
                visible: page.pageState ? page.pageState.loading : false
                running: visible
            }
            Repeater {
                model: page.pageState && !page.pageState.loading ? page.pageState.names : []
                delegate: RadioButton {
                    required property string modelData
                    objectName: "recoverName_" + modelData
                    Layout.fillWidth: true
                    checked: page.pageState.selected === modelData
                    onClicked: page.pageState.selected = modelData
                    contentItem: Text {
                        leftPadding: 36
                        text: modelData
                        textFormat: Text.PlainText
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 14
                        font.bold: true
                        verticalAlignment: Text.AlignVCenter
                        color: checked ? AppTheme.primaryColor : page.plainColor
                    }
                }
            }
            AppButton {
                objectName: "recoverToLoginButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 10
                Layout.maximumWidth: 400
                visible: page.pageState ? !page.pageState.loading && page.pageState.names.length > 0 : false
                labelBold: true
                labelSize: 20
                text: page.pageState ? page.pageState.buttonLabel : ""
                onClicked: page.pageState.finish()
            }
            Text {
                objectName: "recoverEmpty"
                Layout.fillWidth: true
                Layout.topMargin: 10
                visible: page.pageState ? !page.pageState.loading && page.pageState.names.length === 0 : false
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 14
                color: AppTheme.textColor
                text: page.pageState ? page.pageState.text("recovered_username_empty_msg") : ""
            }
            Text {
                Layout.fillWidth: true
                Layout.topMargin: 10
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 16
                font.bold: true
                color: AppTheme.textColor
                text: page.pageState ? page.pageState.text("more_help_section_title") : ""
            }
            Text {
                Layout.fillWidth: true
                Layout.topMargin: 8
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 14
                color: AppTheme.textColor
                text: page.pageState ? page.pageState.textFirst(["user_account_recovery_msg", "user_recovery_msg"]) : ""
            }
        }
    }
}
