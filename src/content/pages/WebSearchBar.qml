import QtQuick
import QtQuick.Controls
import Korvinet

// A rounded search field with the search mark in front and an open button
// at its end; typed text opens as an address or a web search.
Item {
    id: bar
    objectName: "webSearchBar"
    property WebSearchBarState barState: WebSearchBarState {}
    // Fully rounded for the main brand.
    property bool fullyRounded: true
    width: parent ? parent.width : 360
    implicitHeight: 44

    TextField {
        id: field
        objectName: "webSearchField"
        anchors.fill: parent
        leftPadding: 40
        rightPadding: 44
        color: "black"
        placeholderText: bar.barState ? bar.barState.hint : ""
        placeholderTextColor: "#8A000000"
        font.family: AppTheme.fontFamily
        font.pixelSize: 15
        selectByMouse: true
        text: bar.barState ? bar.barState.text : ""
        onTextChanged: if (bar.barState) bar.barState.text = text
        onAccepted: bar.barState.submit(text)
        background: Rectangle {
            radius: bar.fullyRounded ? height / 2 : 8
            color: "white"
            border.width: field.activeFocus ? 1.5 : 1
            border.color: field.activeFocus ? AppTheme.focusColor : "#BDBDBD"
        }
    }
    SmallGlyph {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
    }
    ToolButton {
        objectName: "webSearchOpen"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        height: 36
        contentItem: Glyph { name: "open_in_new"; size: 20; color: "#616161" }
        onClicked: bar.barState.openCurrent()
    }
}
