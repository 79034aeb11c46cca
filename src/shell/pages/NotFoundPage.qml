import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

AppPage {
    id: page
    property NotFoundPageState pageState

    titleText: pageState ? pageState.title : ""

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 0

            Label {
                Layout.topMargin: 40
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: page.width - 40
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: AppTheme.textColor
                text: page.pageState ? page.pageState.body : ""
                textFormat: Text.PlainText
            }
            Item {
                implicitHeight: 50
            }
            AppButton {
                objectName: "returnHomeButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.minimumHeight: 50
                labelBold: true
                labelSize: 16
                text: page.pageState ? page.pageState.returnHomeLabel : ""
                onClicked: page.pageState.returnHome()
            }
        }
    }
}
