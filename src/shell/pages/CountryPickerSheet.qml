import QtQuick
import QtQuick.Controls
import Korvinet

// The country picker: every country in the UI language and a search over
// name and code, in a sheet from the bottom of the window.
Popup {
    id: sheet
    property CountryPageState pageState
    // The app draws in a light theme; names and search text stay black.
    readonly property bool dark: false
    parent: Overlay.overlay
    modal: true
    visible: pageState ? pageState.pickerOpen : false
    onClosed: if (pageState && pageState.pickerOpen) pageState.closePicker()
    x: 0
    y: parent ? parent.height * 0.2 : 0
    width: parent ? parent.width : 400
    height: parent ? parent.height * 0.8 : 600
    padding: 16
    background: Rectangle {
        color: sheet.dark ? "black" : "white"
        radius: 20
        // Only the top corners are round.
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 20
            color: parent.color
        }
    }

    contentItem: Column {
        spacing: 10
        TextField {
            id: search
            objectName: "countrySearch"
            width: parent.width
            leftPadding: 40
            placeholderText: sheet.pageState ? sheet.pageState.searchLabel : ""
            placeholderTextColor: "#808080"
            color: sheet.dark ? "white" : "black"
            font.family: AppTheme.fontFamily
            font.pointSize: 18
            text: sheet.pageState ? sheet.pageState.countries.filter : ""
            onTextEdited: sheet.pageState.countries.filter = text
            background: Rectangle {
                radius: 4
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(0x8C / 255, 0x98 / 255, 0xA8 / 255, 0.2)
            }
            Glyph {
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 22
                color: "#8C98A8"
            }
        }
        ListView {
            id: list
            objectName: "countryList"
            width: parent.width
            height: sheet.availableHeight - search.height - 10
            clip: true
            model: sheet.pageState ? sheet.pageState.countries : null
            delegate: ItemDelegate {
                required property string code
                required property string name
                objectName: "countryItem_" + code
                width: list.width
                onClicked: sheet.pageState.pickCountry(code)
                contentItem: Text {
                    text: name
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 16
                    color: sheet.dark ? "white" : "black"
                    elide: Text.ElideRight
                }
            }
        }
    }
}
