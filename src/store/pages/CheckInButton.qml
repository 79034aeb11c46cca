import QtQuick
import QtQuick.Controls
import Korvinet

// The home page's check-in tile: the icon, "check in" and the count line;
// filled before the first check-in, an outline afterwards. On the sibling
// brand the icon stands above the texts.
AbstractButton {
    id: button
    property alias buttonState: checkInState
    readonly property bool sibling: AppTheme.isSibling
    readonly property color textColor: sibling ? "black" : (activeFocus ? "black" : "white")
    objectName: "checkInButton"
    focusPolicy: Qt.StrongFocus
    implicitWidth: sibling ? 72 : Math.max(110, row.implicitWidth + 20)
    implicitHeight: sibling ? column.implicitHeight + 16 : 56
    onClicked: checkInState.onTap()

    CheckInButtonState { id: checkInState }

    // The brand's tile box; the outline alone once checked in.
    ThemedTileBoxStyle { id: tileLook }
    background: Rectangle {
        objectName: "checkInTile"
        radius: tileLook.radius
        color: button.activeFocus ? "white" : (checkInState.checkedIn ? "transparent" : tileLook.fill)
        border.width: Math.max(1, tileLook.borderWidth)
        border.color: button.sibling ? (checkInState.checkedIn ? "#F8B500" : "#E0E0E0") : tileLook.borderColor
    }

    Row {
        id: row
        visible: !button.sibling
        anchors.centerIn: parent
        spacing: 6
        Glyph { name: checkInState.glyph; size: 22; color: button.textColor; anchors.verticalCenter: parent.verticalCenter }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            Text {
                text: checkInState.label
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pointSize: 10
                font.bold: true
                color: button.textColor
            }
            Text {
                objectName: "checkInStatus"
                visible: checkInState.statusLine !== ""
                text: checkInState.statusLine
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pointSize: 10
                color: button.textColor
            }
        }
    }
    Column {
        id: column
        visible: button.sibling
        anchors.centerIn: parent
        spacing: 2
        Glyph { name: checkInState.glyph; size: 22; color: "#F8B500"; anchors.horizontalCenter: parent.horizontalCenter }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: checkInState.label
            textFormat: Text.PlainText
            font.family: AppTheme.fontFamily
            font.pointSize: 8
            font.bold: true
            color: "black"
        }
        Text {
            visible: checkInState.statusLine !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            text: checkInState.statusLine
            textFormat: Text.PlainText
            font.family: AppTheme.fontFamily
            font.pointSize: 8
            color: "black"
        }
    }
}
