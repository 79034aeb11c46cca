import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Korvinet

// What one fallback page gave: a globe, the page's address in bold and a
// host row with a test button per host found.
Item {
    id: root
    property NeedleHostsDialogState dialogState
    property real availableWidth: 340
    property real availableHeight: 600

    Material.theme: Material.Light
    Material.foreground: "#DD000000"
    implicitWidth: availableWidth
    implicitHeight: Math.min(content.implicitHeight + 40, availableHeight)
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        radius: AppTheme.dialogRadius
        color: "white"
    }
    MouseArea { anchors.fill: parent }

    Flickable {
        anchors.fill: parent
        anchors.margins: 20
        contentHeight: content.implicitHeight
        clip: true
        Column {
            id: content
            width: parent.width
            spacing: 8
            Glyph {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "public"
                size: 60
                color: AppTheme.accentColor
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.dialogState ? root.dialogState.url : ""
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                font.family: AppTheme.fontFamily
                font.pointSize: 13
                font.bold: true
                color: "black"
            }
            Repeater {
                model: root.dialogState ? root.dialogState.hostRows : []
                delegate: Row {
                    id: hostRow
                    required property var modelData
                    width: content.width
                    spacing: 6
                    Text {
                        width: hostRow.width - 38
                        anchors.verticalCenter: parent.verticalCenter
                        text: hostRow.modelData.text
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAnywhere
                        font.family: AppTheme.fontFamily
                        font.pointSize: 11
                        color: "black"
                    }
                    Item {
                        width: 32
                        height: 32
                        ProgressRing {
                            anchors.centerIn: parent
                            visible: hostRow.modelData.spinning
                            running: visible
                            size: 18
                            strokeWidth: 2
                        }
                        ToolButton {
                            anchors.fill: parent
                            visible: !hostRow.modelData.spinning
                            contentItem: Glyph { name: "network_check"; size: 18; color: AppTheme.accentColor }
                            onClicked: root.dialogState.probe(hostRow.modelData.text)
                        }
                    }
                }
            }
            Button {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.dialogState ? root.dialogState.dismissLabel : ""
                onClicked: root.dialogState.close()
            }
        }
    }
}
