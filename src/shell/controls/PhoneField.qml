import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// The phone-number field: a country button that opens the searchable
// country list, and the national digits (digits only, never reformatted).
// A disabled field shows both and changes neither.
Item {
    id: box
    objectName: "phone_field"
    property PhoneFieldState phoneState
    property alias hint: field.placeholderText
    property alias field: field
    property bool grey: false
    signal submitted()

    implicitHeight: 44
    width: parent ? parent.width : 300

    Connections {
        target: box.phoneState
        function onTextChanged() {
            if (field.text !== box.phoneState.text) {
                field.text = box.phoneState.text
                field.cursorPosition = Math.min(box.phoneState.caret, field.text.length)
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: box.grey ? "#1AFFFFFF" : "white"
        border.width: field.activeFocus ? 1.5 : 1
        border.color: "black"
    }
    RowLayout {
        anchors.fill: parent
        spacing: 0
        AbstractButton {
            id: countryButton
            objectName: "phone_country_button"
            Layout.fillHeight: true
            Layout.preferredWidth: countryRow.implicitWidth + 20
            enabled: box.phoneState ? box.phoneState.editable : false
            onClicked: chooser.open()
            contentItem: Row {
                id: countryRow
                spacing: 6
                leftPadding: 10
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 18
                    sourceSize: Qt.size(48, 36)
                    fillMode: Image.PreserveAspectFit
                    source: box.phoneState ? box.phoneState.flag : ""
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: box.phoneState ? box.phoneState.dialCode : ""
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 15
                    color: "black"
                }
            }
        }
        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            color: "#33000000"
        }
        TextField {
            id: field
            Layout.fillWidth: true
            Layout.fillHeight: true
            leftPadding: 10
            rightPadding: 10
            readOnly: box.phoneState ? !box.phoneState.editable : true
            color: "black"
            placeholderTextColor: "#8A000000"
            font.family: AppTheme.fontFamily
            font.pixelSize: 15
            selectByMouse: true
            inputMethodHints: Qt.ImhDialableCharactersOnly
            maximumLength: 15
            validator: RegularExpressionValidator { regularExpression: /[0-9]{0,15}/ }
            background: null
            text: box.phoneState ? box.phoneState.text : ""
            onTextEdited: if (box.phoneState) box.phoneState.textEdited(text, cursorPosition)
            onAccepted: box.submitted()
        }
    }

    Popup {
        id: chooser
        objectName: "phone_country_chooser"
        parent: Overlay.overlay
        modal: true
        anchors.centerIn: parent
        width: Math.min(360, parent ? parent.width - 40 : 360)
        height: Math.min(480, parent ? parent.height - 80 : 480)
        padding: 12
        onOpened: search.forceActiveFocus()
        onClosed: search.text = ""
        background: Rectangle {
            radius: 8
            color: "white"
        }
        ColumnLayout {
            anchors.fill: parent
            spacing: 8
            TextField {
                id: search
                objectName: "phone_country_search"
                Layout.fillWidth: true
                placeholderText: box.phoneState ? box.phoneState.label("country_dial_code_search") : ""
                color: "black"
                placeholderTextColor: "#8A000000"
                font.family: AppTheme.fontFamily
                font.pixelSize: 15
                onTextChanged: if (box.phoneState) box.phoneState.countries.filter = text
            }
            ListView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: box.phoneState ? box.phoneState.countries : null
                delegate: ItemDelegate {
                    required property string iso
                    required property string dial
                    required property string name
                    required property string flag
                    width: ListView.view.width
                    height: 44
                    contentItem: RowLayout {
                        spacing: 10
                        Image {
                            Layout.preferredWidth: 28
                            Layout.preferredHeight: 21
                            sourceSize: Qt.size(56, 42)
                            fillMode: Image.PreserveAspectFit
                            source: flag
                        }
                        Text {
                            Layout.fillWidth: true
                            text: name
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            font.family: AppTheme.fontFamily
                            font.pixelSize: 15
                            color: "black"
                        }
                        Text {
                            text: dial
                            textFormat: Text.PlainText
                            font.family: AppTheme.fontFamily
                            font.pixelSize: 15
                            color: "#8A000000"
                        }
                    }
                    onClicked: {
                        box.phoneState.chooseCountry(iso)
                        chooser.close()
                    }
                }
            }
        }
    }
}
