import QtQuick
import QtQuick.Controls
import Korvinet

// An e-mail field that offers mail domains once an "@" is typed. Enter
// takes the highlighted domain and keeps the focus; only an unchanged text
// runs the page's submit.
AppTextField {
    id: box
    objectName: "email_field"
    property alias suggestions: suggest
    signal submitted(string text)

    EmailAutocompleteState {
        id: suggest
        text: box.text
    }

    field.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
    field.onAccepted: {
        if (suggest.acceptHighlighted()) {
            box.text = suggest.text
            box.field.cursorPosition = box.text.length
            box.field.forceActiveFocus()
            return
        }
        box.submitted(box.text)
    }
    field.Keys.onDownPressed: suggest.moveHighlight(1)
    field.Keys.onUpPressed: suggest.moveHighlight(-1)

    Popup {
        id: options
        objectName: "emailOptions"
        y: box.field.height
        width: Math.min(150, box.width)
        height: Math.min(112, list.contentHeight + 2)
        padding: 1
        visible: box.field.activeFocus && suggest.options.length > 0
        closePolicy: Popup.NoAutoClose
        background: Rectangle {
            color: "white"
            border.color: "#33000000"
        }
        ListView {
            id: list
            anchors.fill: parent
            clip: true
            model: suggest.options
            currentIndex: suggest.highlighted
            highlightMoveDuration: 0
            preferredHighlightBegin: height / 2 - 14
            preferredHighlightEnd: height / 2 + 14
            highlightRangeMode: ListView.ApplyRange
            delegate: ItemDelegate {
                required property string modelData
                required property int index
                width: ListView.view.width
                height: 28
                highlighted: index === suggest.highlighted
                contentItem: Text {
                    text: modelData
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 13
                    color: "black"
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                onClicked: {
                    box.text = suggest.withOption(modelData)
                    box.field.cursorPosition = box.text.length
                }
            }
        }
    }
}
