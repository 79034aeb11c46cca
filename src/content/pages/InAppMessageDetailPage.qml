import QtQuick
import QtQuick.Controls
import Korvinet

// One message: title, date, a divider, the body and, with a route, the
// "more" row; with a route a tap anywhere on the content opens it.
AppPage {
    id: page
    property InAppMessageDetailPageState detailState
    property string moreLabel
    readonly property color plainColor: AppTheme.isSibling ? "black" : "white"
    signal closeRequested()

    leading: Component {
        ToolButton {
            objectName: "detail_back_button"
            contentItem: Glyph { name: "chevron_right"; rotation: 180; color: AppTheme.primaryColor }
            onClicked: page.closeRequested()
        }
    }

    Shortcut {
        sequences: [StandardKey.Cancel, "Back"]
        onActivated: page.closeRequested()
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth

        Item {
            width: scroller.availableWidth
            implicitHeight: content.implicitHeight + 40

            MouseArea {
                objectName: "detailTapArea"
                anchors.fill: parent
                enabled: page.detailState ? page.detailState.hasRoute : false
                cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: page.detailState.tap()
            }

            Column {
                id: content
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 10

                ServerHtmlText {
                    objectName: "detailHtmlTitle"
                    visible: page.detailState ? page.detailState.titleIsHtml : false
                    html: visible ? page.detailState.title : ""
                    bodyStyle: ({ "font-size": "22px", "font-weight": "bold", "color": page.plainColor.toString() })
                    onLinkChosen: function (link) { page.detailState.openBodyLink(link) }
                }
                Text {
                    objectName: "detailPlainTitle"
                    visible: page.detailState ? !page.detailState.titleIsHtml : false
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: page.detailState ? page.detailState.title : ""
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 22
                    font.bold: true
                    color: page.plainColor
                }
                Text {
                    text: page.detailState ? page.detailState.dateText : ""
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 13
                    color: page.plainColor
                    opacity: 0.6
                }
                Rectangle {
                    width: parent.width
                    height: 1
                    color: page.plainColor
                    opacity: 0.2
                }
                ServerHtmlText {
                    objectName: "detailHtmlBody"
                    visible: page.detailState ? page.detailState.bodyIsHtml : false
                    html: visible ? page.detailState.body : ""
                    bodyStyle: ({ "color": page.plainColor.toString() })
                    onLinkChosen: function (link) { page.detailState.openBodyLink(link) }
                }
                Text {
                    objectName: "detailPlainBody"
                    visible: page.detailState ? !page.detailState.bodyIsHtml : false
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: page.detailState ? page.detailState.body : ""
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 16
                    color: page.plainColor
                }
                Row {
                    objectName: "detailMoreRow"
                    visible: page.detailState ? page.detailState.hasRoute : false
                    spacing: 6
                    Glyph { name: "chevron_right"; size: 16; color: AppTheme.accentColor; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        text: page.moreLabel
                        textFormat: Text.PlainText
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 15
                        color: AppTheme.accentColor
                    }
                }
            }
        }
    }
}
