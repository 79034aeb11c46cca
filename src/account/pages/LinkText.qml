import QtQuick
import Korvinet

// A bold 14-pixel text link of the account pages.
Text {
    id: link
    property bool underline: false
    signal activated
    textFormat: Text.PlainText
    font.family: AppTheme.fontFamily
    font.pixelSize: 14
    font.bold: true
    font.underline: underline
    color: AppTheme.primaryColor
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: link.activated()
    }
}
