import QtQuick
import Korvinet

// A server text rendered as HTML under the shared style sheet. Only web and
// mail links open; nothing in the text ever runs.
Text {
    id: root
    property string html
    // Style of "body", laid over the built-in one: {"font-size": "16px", ...}.
    property var bodyStyle: ({})
    // Further selector -> style overrides.
    property var styleOverrides: ({})

    width: parent ? parent.width : implicitWidth
    wrapMode: Text.Wrap
    textFormat: Text.RichText
    font.family: AppTheme.fontFamily
    font.pixelSize: 16
    text: {
        AppTheme.isSibling; // restyle when the brand changes
        return HtmlTextSupport.prepare(html, styleOverrides, bodyStyle);
    }
    onLinkActivated: function (link) { HtmlTextSupport.openLink(link); }

    HoverHandler {
        cursorShape: root.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
