import QtQuick
import Korvinet

// A server text rendered as HTML under the shared style sheet. Only web and
// mail links open; nothing in the text ever runs, and pictures come only
// from the hosts server texts may name.
HtmlTextView {
    id: root
    // html, bodyStyle ({"font-size": "16px", ...}) and styleOverrides
    // (selector -> style) are the view's own properties.

    width: parent ? parent.width : implicitWidth
    font.family: AppTheme.fontFamily
    font.pixelSize: 16
    sibling: AppTheme.isSibling
    onLinkActivated: function (link) { HtmlTextSupport.openLink(link); }

    HoverHandler {
        cursorShape: root.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
