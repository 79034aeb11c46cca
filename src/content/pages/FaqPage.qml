import QtQuick
import QtQuick.Controls
import Korvinet

// The FAQ by category: a row per question that opens to its answer and its
// link buttons.
AppPage {
    id: page
    property FaqPageState pageState
    readonly property color plainColor: AppTheme.isSibling ? "black" : "white"

    titleText: pageState ? pageState.text("faq_title") : ""

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth

        Column {
            width: scroller.availableWidth
            spacing: 0

            BusyIndicator {
                objectName: "faqLoading"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: page.pageState ? page.pageState.loading : false
                running: visible
            }
            Item {
                width: parent.width
                height: moreButton.visible ? moreButton.height + 10 : 0
                AppButton {
                    id: moreButton
                    objectName: "faqMore"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    visible: page.pageState ? !page.pageState.loading && page.pageState.showMore : false
                    kind: "app"
                    text: page.pageState ? page.pageState.text("faq_more") : ""
                    onClicked: page.pageState.openMore()
                }
            }
            Column {
                objectName: "faqEmpty"
                width: parent.width
                spacing: 12
                visible: page.pageState ? !page.pageState.loading && page.pageState.empty : false
                topPadding: 40
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: page.pageState ? page.pageState.text("empty_content") : ""
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 16
                    color: page.plainColor
                }
                AppButton {
                    objectName: "faqRefresh"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: page.pageState ? page.pageState.text("refresh") : ""
                    onClicked: page.pageState.refresh()
                }
            }

            Repeater {
                model: page.pageState ? page.pageState.sections : []
                delegate: Column {
                    id: section
                    required property var modelData
                    required property int index
                    width: parent ? parent.width : 0
                    bottomPadding: 20

                    ServerHtmlText {
                        objectName: "faqCategory"
                        width: parent.width
                        html: "<div align=\"center\">" + section.modelData.category + "</div>"
                        bodyStyle: ({ "font-size": "22px", "font-weight": "bold", "color": page.plainColor.toString() })
                        onLinkChosen: function (link) { page.pageState.openBodyLink(link) }
                    }
                    Repeater {
                        model: section.modelData.entries
                        delegate: Column {
                            id: entry
                            required property var modelData
                            required property int index
                            width: section.width

                            Rectangle { width: parent.width; height: 1; color: page.plainColor; opacity: 0.15 }
                            Rectangle {
                                width: parent.width
                                height: entryColumn.implicitHeight
                                color: entry.modelData.expanded ? (AppTheme.isSibling ? "#0F000000" : "#1AFFFFFF") : "transparent"
                                Column {
                                    id: entryColumn
                                    width: parent.width
                                    ItemDelegate {
                                        objectName: "faqEntry_" + entry.modelData.title
                                        width: parent.width
                                        onClicked: page.pageState.setExpanded(section.index, entry.index, !entry.modelData.expanded)
                                        contentItem: Row {
                                            spacing: 8
                                            Text {
                                                width: parent.parent.availableWidth - 32
                                                anchors.verticalCenter: parent.verticalCenter
                                                text: entry.modelData.title
                                                wrapMode: Text.Wrap
                                                textFormat: Text.PlainText
                                                font.family: AppTheme.fontFamily
                                                font.pixelSize: 16
                                                font.bold: true
                                                color: page.plainColor
                                            }
                                            Glyph {
                                                anchors.verticalCenter: parent.verticalCenter
                                                name: entry.modelData.expanded ? "keyboard_arrow_up" : "keyboard_arrow_down"
                                                color: page.plainColor
                                            }
                                        }
                                    }
                                    Column {
                                        objectName: "faqAnswer"
                                        visible: entry.modelData.expanded
                                        x: 16
                                        width: parent.width - 32
                                        bottomPadding: 12
                                        spacing: 8
                                        ServerHtmlText {
                                            width: parent.width
                                            html: entry.modelData.expanded ? entry.modelData.content : ""
                                            bodyStyle: ({ "color": page.plainColor.toString() })
                                            onLinkChosen: function (link) { page.pageState.openBodyLink(link) }
                                        }
                                        Flow {
                                            width: parent.width
                                            spacing: 8
                                            Repeater {
                                                model: entry.modelData.links
                                                delegate: AppButton {
                                                    required property var modelData
                                                    objectName: "faqLink"
                                                    text: modelData.title
                                                    onClicked: page.pageState.openEntryLink(modelData.uri)
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
