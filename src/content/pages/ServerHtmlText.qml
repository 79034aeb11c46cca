import QtQuick
import Korvinet

// A server text rendered as HTML: nothing in it runs, and its links go to
// the handler the page gives (the program's link opener).
HtmlTextView {
    id: root
    signal linkChosen(string link)

    width: parent ? parent.width : implicitWidth
    font.family: AppTheme.fontFamily
    font.pixelSize: 16
    sibling: AppTheme.isSibling
    onLinkActivated: function (link) { root.linkChosen(link) }

    HoverHandler {
        cursorShape: root.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
