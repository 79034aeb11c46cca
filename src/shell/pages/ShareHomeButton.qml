import QtQuick
import QtQuick.Controls
import Korvinet

// Opens the referral page: an icon above the label for the sibling brand,
// side by side for the main one; black while it has keyboard focus.
AbstractButton {
    id: control
    objectName: "homeShareButton"
    readonly property bool sibling: AppTheme.isSibling
    readonly property color labelColor: visualFocus ? "black" : (sibling ? AppTheme.textColor : "white")
    ShareHomeButtonState { id: buttonState }
    text: buttonState.label
    padding: 8
    focusPolicy: Qt.StrongFocus
    onClicked: buttonState.open()
    background: Rectangle {
        radius: 12
        color: control.visualFocus ? "white" : (control.sibling ? AppTheme.cardColor : Qt.rgba(1, 1, 1, 0.12))
        border.color: control.sibling ? AppTheme.cardEdgeColor : "transparent"
    }
    contentItem: Item {
        implicitWidth: control.sibling ? column.implicitWidth : row.implicitWidth
        implicitHeight: control.sibling ? column.implicitHeight : row.implicitHeight
        Column {
            id: column
            visible: control.sibling
            anchors.centerIn: parent
            spacing: 4
            Glyph { anchors.horizontalCenter: parent.horizontalCenter; name: "share"; size: 24; color: AppTheme.accentColor }
            Label { anchors.horizontalCenter: parent.horizontalCenter; textFormat: Text.PlainText; text: control.text; color: control.labelColor; font.pixelSize: 13; horizontalAlignment: Text.AlignHCenter }
        }
        Row {
            id: row
            visible: !control.sibling
            anchors.centerIn: parent
            spacing: 6
            Glyph { anchors.verticalCenter: parent.verticalCenter; name: "share"; size: 20; color: AppTheme.accentColor }
            Label { anchors.verticalCenter: parent.verticalCenter; textFormat: Text.PlainText; text: control.text; color: control.labelColor; font.pixelSize: 14 }
        }
    }
}
