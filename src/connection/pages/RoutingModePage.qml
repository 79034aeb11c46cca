import QtQuick
import QtQuick.Controls
import Korvinet

// The routing mode page: one radio tile per selectable mode.
AppPage {
    id: page
    property RoutingModePageState pageState
    titleText: pageState ? pageState.title : ""

    Flickable {
        objectName: "routingModeScroll"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 24
        clip: true

        Column {
            id: column
            x: 16
            y: 12
            width: parent.width - 32
            spacing: 8

        Column {
            id: modeList
            width: column.width
            spacing: 8
            visible: page.pageState ? page.pageState.modeListShown : false

            Row {
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.pageState ? page.pageState.selectLabel : ""
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pointSize: 16
                    font.bold: true
                    color: AppTheme.textColor
                }
                ToolButton {
                    objectName: "routingReadMore"
                    visible: page.pageState ? page.pageState.readMoreShown : false
                    contentItem: Glyph { name: "info_outline"; size: 18; color: AppTheme.textColor }
                    onClicked: page.pageState.openReadMore()
                }
            }

            Repeater {
                model: page.pageState
                delegate: ItemDelegate {
                    id: tile
                    required property string key
                    required property string name
                    required property string description
                    required property bool selected
                    objectName: "routingModeTile_" + key
                    width: modeList.width
                    onClicked: page.pageState.selectMode(key)
                    contentItem: Row {
                        spacing: 8
                        RadioButton {
                            anchors.verticalCenter: parent.verticalCenter
                            checked: tile.selected
                            onClicked: page.pageState.selectMode(tile.key)
                            palette.highlight: AppTheme.primaryColor
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            width: tile.width - 64
                            Text {
                                width: parent.width
                                text: tile.name
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.family: AppTheme.fontFamily
                                font.pointSize: 14
                                font.bold: true
                                color: tile.selected ? AppTheme.primaryColor : AppTheme.textColor
                            }
                            Text {
                                width: parent.width
                                visible: text !== ""
                                text: tile.description
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.family: AppTheme.fontFamily
                                font.pointSize: 14
                                color: Qt.rgba(AppTheme.textColor.r, AppTheme.textColor.g, AppTheme.textColor.b, 179 / 255)
                            }
                        }
                    }
                }
            }
        }

        SplitRulesPage {
            objectName: "splitRulesSection"
            width: column.width
            visible: page.pageState ? page.pageState.splitRulesShown : false
            sectionState: page.pageState ? page.pageState.splitRules : null
            modeListShown: page.pageState ? page.pageState.modeListShown : true
            onToggleModeList: page.pageState.toggleModeList()
        }
        }
    }
}
