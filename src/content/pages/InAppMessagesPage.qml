import QtQuick
import QtQuick.Controls
import Korvinet

// The mailbox: one card per message, a dot while it is unread; a tap opens
// the message over the list.
AppPage {
    id: root
    property InAppMessagesPageState pageState
    readonly property color plainColor: AppTheme.isSibling ? "black" : "white"
    titleText: pageState ? pageState.text("in_app_message_title") : ""

    Item {
        anchors.fill: parent
        visible: !root.pageState || !root.pageState.detail

        Text {
            objectName: "inAppMessagesEmpty"
            anchors.centerIn: parent
            visible: root.pageState ? root.pageState.empty : false
            width: parent.width - 40
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.family: AppTheme.fontFamily
            font.pixelSize: 16
            color: root.plainColor
            text: root.pageState ? root.pageState.text("in_app_message_no_msg_label") : ""
        }

        ListView {
            id: list
            objectName: "inAppMessageList"
            anchors.fill: parent
            anchors.margins: 10
            spacing: 10
            clip: true
            visible: root.pageState ? !root.pageState.empty : false
            model: root.pageState ? root.pageState.messages : null
            delegate: Rectangle {
                id: card
                required property int index
                required property string title
                required property string preview
                required property string dateText
                required property bool unread
                objectName: "inAppMessageCard_" + index
                width: ListView.view.width
                height: cardColumn.implicitHeight + 24
                radius: 10
                color: AppTheme.isSibling ? "#0D000000" : "#1AFFFFFF"

                Rectangle {
                    objectName: "unreadDot"
                    visible: card.unread
                    x: 10
                    y: 18
                    width: 8
                    height: 8
                    radius: 4
                    color: AppTheme.accentColor
                }
                Column {
                    id: cardColumn
                    x: 26
                    y: 12
                    width: parent.width - 36
                    spacing: 4
                    Row {
                        width: parent.width
                        spacing: 6
                        Text {
                            width: parent.width - dateLabel.width - chevron.width - 12
                            text: card.title
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            textFormat: Text.PlainText
                            font.family: AppTheme.fontFamily
                            font.pixelSize: 16
                            font.weight: card.unread ? Font.Bold : Font.Normal
                            color: root.plainColor
                        }
                        Text {
                            id: dateLabel
                            text: card.dateText
                            textFormat: Text.PlainText
                            font.family: AppTheme.fontFamily
                            font.pixelSize: 12
                            color: root.plainColor
                            opacity: 0.7
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Glyph {
                            id: chevron
                            name: "chevron_right"
                            size: 18
                            color: root.plainColor
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    Text {
                        width: parent.width
                        text: card.preview
                        elide: Text.ElideRight
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        textFormat: Text.PlainText
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 14
                        color: root.plainColor
                        opacity: 0.85
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.pageState.openMessage(card.index)
                }
            }
        }
    }

    // Over the whole page, its top bar included.
    Loader {
        objectName: "inAppMessageDetailHolder"
        parent: root
        z: 10
        anchors.fill: parent
        active: root.pageState ? !!root.pageState.detail : false
        sourceComponent: InAppMessageDetailPage {
            detailState: root.pageState.detail
            titleText: root.pageState.text("in_app_message_title")
            moreLabel: root.pageState.text("more_label")
            onCloseRequested: root.pageState.closeDetail()
        }
    }
}
