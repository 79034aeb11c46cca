import QtQuick
import QtQuick.Controls
import Korvinet

// The user-name field: lower-cased as it is typed (caret and selection stay
// put), with a copy button. Read-only where the page only shows the name.
AppTextField {
    id: box
    objectName: "username_field"
    property bool readOnly: false
    signal submitted()
    signal edited(string text)

    field.readOnly: box.readOnly
    field.inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhLowercaseOnly
    field.onTextEdited: {
        const lower = field.text.toLowerCase()
        if (lower !== field.text) {
            const caret = field.cursorPosition
            const start = field.selectionStart
            const end = field.selectionEnd
            field.text = lower
            if (start !== end)
                field.select(start, end)
            else
                field.cursorPosition = caret
        }
        box.edited(field.text)
    }
    field.onAccepted: box.submitted()
    suffix: Component {
        ToolButton {
            objectName: "username_copy_button"
            implicitWidth: 32
            implicitHeight: 32
            contentItem: Glyph {
                name: "content_copy"
                size: 20
                color: "black"
            }
            onClicked: ClipboardNotice.copy(box, box.text)
        }
    }
}
