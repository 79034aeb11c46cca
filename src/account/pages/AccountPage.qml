import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// The signed-in user's account page.
AppPage {
    id: page
    property AccountPageState pageState
    readonly property var ps: pageState
    titleText: ps ? (ps.accountKind, ps.text("my_account_title")) : ""

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(parent.width - 32, 560)
            x: (parent.width - width) / 2
            spacing: 12

            Text {
                objectName: "account_greeting"
                Layout.fillWidth: true
                Layout.topMargin: 16
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 20
                font.bold: true
                color: AppTheme.textColor
                text: page.ps ? page.ps.text("user_greeting", { "username": page.ps.displayName }) : ""
            }
            AbstractButton {
                objectName: "account_edit_button"
                Layout.alignment: Qt.AlignLeft
                implicitWidth: editRow.implicitWidth + 16
                implicitHeight: 40
                onClicked: page.ps.openManage()
                contentItem: Row {
                    id: editRow
                    spacing: 6
                    leftPadding: 8
                    Glyph {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "manage_accounts"
                        size: 20
                        color: AppTheme.primaryColor
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 16
                        font.bold: true
                        color: AppTheme.primaryColor
                        text: page.ps ? (page.ps.accountKind, page.ps.text("account_edit")) : ""
                    }
                }
            }
            RowLayout {
                objectName: "account_kind_row"
                spacing: 8
                FutureAssetImage {
                    objectName: "account_badge"
                    Layout.preferredHeight: 28
                    Layout.preferredWidth: 28
                    pathTemplate: page.ps ? page.ps.badgePath : ""
                    placeholder: Component {
                        PlanIcon {
                            kind: page.ps ? page.ps.accountKind : "free"
                        }
                    }
                }
                Text {
                    objectName: "account_kind_text"
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 16
                    color: AppTheme.textColor
                    text: page.ps ? page.ps.text(page.ps.accountKind + "_user") : ""
                }
            }
            // The plan summary card, then the list of the user's plans.
            MyPlanCard {
                objectName: "myPlanCardPlace"
                Layout.fillWidth: true
            }
            MyPlansSection {
                objectName: "myPlansPlace"
                Layout.fillWidth: true
            }
            AbstractButton {
                objectName: "delete_account_button"
                visible: page.ps ? page.ps.deleteAllowed : false
                Layout.fillWidth: true
                Layout.bottomMargin: 24
                implicitHeight: 50
                onClicked: page.ps.deleteAccount()
                contentItem: Text {
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 20
                    font.bold: true
                    color: "#F44336"
                    text: page.ps ? (page.ps.accountKind, page.ps.text("delete_account")) : ""
                }
            }
        }
    }
}
