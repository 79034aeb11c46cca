import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

AppPage {
    id: page
    property AboutPageState pageState

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(parent.width - 40, 600)
            x: (parent.width - width) / 2
            spacing: 12

            FutureAssetImage {
                objectName: "aboutLogo"
                Layout.fillWidth: true
                Layout.preferredHeight: 120
                Layout.topMargin: 20
                fallbackToIcon: false
                pathTemplate: page.pageState ? page.pageState.logoPath : ""
            }
            Text {
                objectName: "aboutVersion"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 18
                font.bold: true
                color: AppTheme.textColor
                text: page.pageState ? page.pageState.versionText : ""
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 14
                color: AppTheme.textColor
                text: page.pageState ? page.pageState.intentText : ""
            }
            AppButton {
                objectName: "updateCheckButton"
                visible: page.pageState ? page.pageState.showCheckButton : false
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: page.pageState && page.pageState.tablet ? 400 : implicitWidth
                Layout.maximumWidth: parent.width
                text: page.pageState ? page.pageState.checkLabel : ""
                onClicked: page.pageState.checkForUpdate()
            }
            // The administrators' developer view, once one is installed.
            Loader {
                id: developerSlot
                objectName: "developerSlot"
                Layout.fillWidth: true
                active: page.pageState ? page.pageState.showDeveloper && page.pageState.developerView !== "" : false
                source: active ? page.pageState.developerView + ".qml" : ""
                onLoaded: {
                    const state = page.pageState.makeDeveloperState()
                    if (state)
                        item.pageState = state
                }
            }
            DnsTestPanel {
                objectName: "aboutDnsTest"
                visible: page.pageState ? page.pageState.showDiagnostics : false
                Layout.fillWidth: true
            }
            PortCheckButton {
                objectName: "aboutPortCheck"
                visible: page.pageState ? page.pageState.showDiagnostics : false
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 24
            }
        }
    }
}
