import QtQuick
import QtQuick.Controls
import Korvinet

// The content of one tab of the nodes page.
ListView {
    id: list
    property alias type: listState.type
    objectName: "nodeSelectList_" + type
    clip: true
    model: NodeSelectListState { id: listState }

    delegate: Item {
        id: row
        required property int index
        required property string kind
        required property int depth
        required property string title
        required property string flag
        required property bool selected
        required property bool expanded
        required property bool shown
        required property string colour
        required property var subtitle
        objectName: "nodeRow_" + index
        width: ListView.view.width
        visible: shown
        height: !shown ? 0 : kind === "divider" ? 9 : Math.max(48, content.implicitHeight + 12)

        Rectangle {
            visible: row.kind === "divider"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 1
            color: "#9E9E9E"
        }
        Rectangle {
            anchors.fill: parent
            visible: row.selected
            color: AppTheme.primaryLightColor
            opacity: 0.3
        }
        Row {
            id: content
            visible: row.kind !== "divider"
            anchors.verticalCenter: parent.verticalCenter
            x: 16 + row.depth * 16
            width: parent.width - x - 16
            spacing: 12
            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: 30
                height: 22
                fillMode: Image.PreserveAspectFit
                source: row.flag
                visible: row.flag !== ""
                asynchronous: true
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 60
                Text {
                    width: parent.width
                    text: row.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 15
                    color: row.colour === "red" ? "#F44336" : row.colour === "amber" ? "#FFC107"
                         : row.selected ? AppTheme.primaryColor : AppTheme.textColor
                }
                Repeater {
                    model: row.subtitle
                    Text {
                        required property string modelData
                        required property int index
                        text: modelData
                        textFormat: Text.PlainText
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 11
                        color: modelData === "Disabled" && index === 0 ? "#F44336" : AppTheme.textColor
                        opacity: 0.7
                    }
                }
            }
            Glyph {
                anchors.verticalCenter: parent.verticalCenter
                visible: row.kind === "country" || row.kind === "adminCountry" || row.kind === "adminRegion"
                name: row.expanded ? "keyboard_arrow_up" : "keyboard_arrow_down"
                size: 20
            }
        }
        MouseArea {
            anchors.fill: parent
            enabled: row.kind !== "divider"
            onClicked: listState.tap(row.index)
        }
    }
}
