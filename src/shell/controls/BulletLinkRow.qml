import QtQuick
import Korvinet

// "• link" in one colour, underlined; a tap opens the link.
Item {
    id: row
    property string link
    property color color: AppTheme.primaryColor
    width: parent ? parent.width : 300
    implicitHeight: linkText.implicitHeight + 10
    height: implicitHeight
    Text {
        id: bullet
        y: 5
        text: "• "
        font.family: AppTheme.fontFamily
        font.pixelSize: 14
        color: row.color
    }
    Text {
        id: linkText
        y: 5
        anchors.left: bullet.right
        anchors.right: parent.right
        text: row.link
        textFormat: Text.PlainText
        font.family: AppTheme.fontFamily
        font.pixelSize: 14
        font.underline: true
        color: row.color
        wrapMode: Text.WrapAnywhere
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: HtmlTextSupport.openLink(row.link)
        }
    }
}
