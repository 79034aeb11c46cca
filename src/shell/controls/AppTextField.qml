import QtQuick
import QtQuick.Controls
import Korvinet

// The shared text-field look: a white (or grey) dense field with a thin
// black outline, the hint inside and an error line under it.
Column {
    id: box
    property alias text: field.text
    property alias hint: field.placeholderText
    property alias field: field
    property alias echoMode: field.echoMode
    property bool grey: false
    property string errorText
    property Component suffix
    width: parent ? parent.width : 300
    spacing: 4

    TextField {
        id: field
        width: parent.width
        implicitHeight: 44
        leftPadding: 12
        rightPadding: suffixLoader.active ? suffixLoader.width + 8 : 12
        topPadding: 8
        bottomPadding: 8
        color: "black"
        placeholderTextColor: "#8A000000"
        font.family: AppTheme.fontFamily
        font.pixelSize: 15
        selectByMouse: true
        background: Rectangle {
            radius: 4
            color: box.grey ? "#E0E0E0" : "white"
            border.width: field.activeFocus ? 1.5 : 1
            border.color: "black"
        }
        Loader {
            id: suffixLoader
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            active: box.suffix !== null
            sourceComponent: box.suffix
        }
    }
    Text {
        objectName: "fieldError"
        visible: box.errorText !== ""
        width: parent.width
        text: box.errorText
        textFormat: Text.PlainText
        font.family: AppTheme.fontFamily
        font.pixelSize: 12
        color: AppTheme.errorTextColor
        wrapMode: Text.Wrap
    }
}
