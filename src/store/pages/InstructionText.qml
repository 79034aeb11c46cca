import QtQuick
import Korvinet

// One instruction text of the payment page: HTML when it looks like HTML
// (centred), else plain text, centred unless it is a numbered list.
Item {
    id: root
    property string text
    property bool bold: false
    property color color: AppTheme.textColor
    property real fontSize: 15
    // The page state, which tells HTML and numbered lists apart.
    property PaymentPageState owner
    visible: text !== ""
    width: parent ? parent.width : 0
    implicitHeight: visible ? (html ? htmlView.implicitHeight : plain.implicitHeight) : 0
    readonly property bool html: owner ? owner.isHtml(text) : false

    HtmlText {
        id: htmlView
        visible: root.html
        width: root.width
        html: root.html ? root.text : ""
        bodyStyle: ({ "font-size": root.fontSize + "px", "text-align": "center", "color": root.color.toString() })
    }
    Text {
        id: plain
        visible: !root.html
        width: root.width
        text: root.html ? "" : root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: AppTheme.fontFamily
        font.pixelSize: root.fontSize
        font.bold: root.bold
        color: root.color
        horizontalAlignment: root.owner && root.owner.isNumberedText(root.text) ? Text.AlignLeft : Text.AlignHCenter
    }
}
