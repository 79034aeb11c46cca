import QtQuick
import QtQuick.Controls
import Korvinet

// The bookmarks section of the top-sites header: a title with the edit
// control, five cells and a divider. The holder gives it a state:
// BookmarksPage { pageState: BookmarksPageState {} }.
Column {
    id: section
    objectName: "bookmarksSection"
    property BookmarksPageState pageState
    width: parent ? parent.width : 360
    spacing: 6

    Item {
        width: section.width
        height: 28
        Text {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: section.pageState ? section.pageState.titleText : ""
            textFormat: Text.PlainText
            font.family: AppTheme.fontFamily
            font.pixelSize: 14
            font.bold: true
            color: AppTheme.textColor
        }
        AbstractButton {
            id: editControl
            objectName: "bookmarksEdit"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: editRow.implicitWidth + 8
            implicitHeight: 28
            onClicked: section.pageState.toggleEdit()
            contentItem: Row {
                id: editRow
                spacing: 4
                Glyph { anchors.verticalCenter: parent.verticalCenter; name: "edit"; size: 14; color: AppTheme.textColor }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: section.pageState ? section.pageState.editText : ""
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 12
                    color: AppTheme.textColor
                }
            }
        }
    }

    Row {
        width: section.width
        Repeater {
            model: section.pageState ? section.pageState.cells : []
            delegate: Item {
                id: cell
                required property var modelData
                width: section.width / 5
                height: 64
                SiteTile {
                    objectName: "bookmarkTile_" + cell.modelData.index
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: cell.modelData.kind !== "empty"
                    glyph: cell.modelData.kind === "add" ? "add" : ""
                    label: cell.modelData.label || ""
                    logo: cell.modelData.logo || ""
                    loading: !!cell.modelData.loading
                    onClicked: section.pageState.tap(cell.modelData.index)
                }
                AbstractButton {
                    objectName: "bookmarkDelete_" + cell.modelData.index
                    visible: section.pageState && section.pageState.editMode && cell.modelData.kind === "bookmark"
                    x: cell.width / 2 + 14
                    y: 0
                    width: 18
                    height: 18
                    onClicked: section.pageState.deleteBookmark(cell.modelData.index)
                    background: Rectangle { radius: 9; color: "#E53935" }
                    contentItem: Glyph { name: "close"; size: 12; color: "white" }
                }
            }
        }
    }

    Rectangle {
        width: section.width
        height: 1
        color: Qt.rgba(AppTheme.textColor.r, AppTheme.textColor.g, AppTheme.textColor.b, 0.15)
    }
}
