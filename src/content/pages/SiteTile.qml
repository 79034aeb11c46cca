import QtQuick
import QtQuick.Controls
import Korvinet

// One bookmark or the add tile: the icon area over a two-line label. The
// icon area shows a spinner while loading, else the logo, else the icon.
AbstractButton {
    id: tile
    property string glyph
    property string label
    // An image address, or "" for the icon.
    property string logo
    property bool loading: false
    implicitWidth: 58
    implicitHeight: column.implicitHeight + 8
    focusPolicy: Qt.StrongFocus

    background: Rectangle {
        radius: 6
        color: tile.hovered ? Qt.rgba(AppTheme.textColor.r, AppTheme.textColor.g, AppTheme.textColor.b, 0.08) : "transparent"
        border.color: tile.activeFocus ? AppTheme.focusColor : "transparent"
    }
    contentItem: Item {
        Column {
            id: column
            anchors.horizontalCenter: parent.horizontalCenter
            y: 4
            spacing: 4
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 25
                height: 25
                ProgressRing {
                    anchors.centerIn: parent
                    visible: tile.loading
                    running: visible
                    size: 20
                    strokeWidth: 2
                }
                Image {
                    objectName: "siteTileLogo"
                    anchors.fill: parent
                    visible: !tile.loading && tile.logo !== ""
                    source: tile.loading ? "" : tile.logo
                    fillMode: Image.PreserveAspectFit
                    sourceSize.width: 50
                    sourceSize.height: 50
                }
                Glyph {
                    objectName: "siteTileIcon"
                    anchors.centerIn: parent
                    visible: !tile.loading && tile.logo === ""
                    name: tile.glyph !== "" ? tile.glyph : "public"
                    size: 25
                    color: AppTheme.textColor
                }
            }
            Text {
                width: 50
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                text: tile.label
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                maximumLineCount: 2
                elide: Text.ElideRight
                font.family: AppTheme.fontFamily
                font.pixelSize: 11
                color: AppTheme.textColor
            }
        }
    }
}
