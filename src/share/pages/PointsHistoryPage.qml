import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// The points history as a table, newest first.
AppPage {
    id: page
    objectName: "pointsHistoryPage"
    property PointsHistoryPageState pageState
    titleText: pageState ? pageState.title : ""
    readonly property var headers: pageState ? pageState.headers : ["", "", ""]

    ListView {
        id: table
        objectName: "historyTable"
        anchors.fill: parent
        anchors.margins: 12
        clip: true
        model: page.pageState ? page.pageState.rows : null
        readonly property real dateWidth: 96
        readonly property real pointsWidth: 72
        header: RowLayout {
            width: table.width
            height: 40
            spacing: 8
            Label { Layout.preferredWidth: table.dateWidth; textFormat: Text.PlainText; text: page.headers[0]; font.bold: true; color: AppTheme.textColor }
            Label { Layout.fillWidth: true; textFormat: Text.PlainText; text: page.headers[1]; font.bold: true; color: AppTheme.textColor }
            Label { Layout.preferredWidth: table.pointsWidth; horizontalAlignment: Text.AlignHCenter; textFormat: Text.PlainText; text: page.headers[2]; font.bold: true; color: AppTheme.textColor }
        }
        delegate: Item {
            width: table.width
            height: rowLayout.implicitHeight + 12
            RowLayout {
                id: rowLayout
                y: 6
                width: parent.width
                spacing: 8
                Label {
                    Layout.preferredWidth: table.dateWidth
                    Layout.alignment: Qt.AlignTop
                    text: model.date
                    textFormat: Text.PlainText
                    font.bold: true
                    color: AppTheme.textColor
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Label {
                        Layout.fillWidth: true
                        text: model.activity
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.bold: true
                        color: AppTheme.textColor
                    }
                    Rectangle {
                        objectName: "historyCardChip"
                        visible: model.cardNo !== ""
                        implicitWidth: chipRow.implicitWidth + 16
                        implicitHeight: chipRow.implicitHeight + 8
                        radius: height / 2
                        color: Qt.rgba(AppTheme.accentColor.r, AppTheme.accentColor.g, AppTheme.accentColor.b, 0.15)
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: 4
                            Glyph { name: "card_giftcard"; size: 14; color: AppTheme.accentColor }
                            Label { textFormat: Text.PlainText; text: model.chip; color: AppTheme.accentColor; font.pixelSize: 12 }
                        }
                        TapHandler { onTapped: page.pageState.openGiftCode(model.cardNo) }
                    }
                }
                Label {
                    Layout.preferredWidth: table.pointsWidth
                    Layout.alignment: Qt.AlignTop
                    horizontalAlignment: Text.AlignRight
                    text: model.points
                    textFormat: Text.PlainText
                    font.bold: true
                    color: AppTheme.textColor
                }
            }
        }
    }
    ProgressBar {
        objectName: "historyProgress"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        visible: page.pageState ? page.pageState.loading : false
        indeterminate: true
    }
}
