import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Korvinet

// The desktop's share menu at the share origin: copy or save an image, copy
// or mail a text. Closing it with nothing chosen ends the share.
Popup {
    id: menu
    objectName: "shareSheetMenu"
    property ShareSheet sheet
    property var labels: ({})
    padding: 6
    modal: false
    margins: 8
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle {
        radius: 8
        color: AppTheme.cardColor
        border.color: AppTheme.cardEdgeColor
    }
    onClosed: if (sheet && !sheet.busy) sheet.dismiss()

    contentItem: Column {
        spacing: 2
        Repeater {
            model: menu.sheet ? menu.sheet.actions : []
            ItemDelegate {
                objectName: "shareAction_" + modelData
                width: 200
                text: menu.labels[modelData] || modelData
                onClicked: {
                    // Chosen before the menu closes, so its closing is no dismissal.
                    const chosen = modelData
                    menu.sheet.choose(chosen)
                    menu.close()
                    if (chosen === "save_as")
                        saveDialog.open()
                }
            }
        }
    }

    FileDialog {
        id: saveDialog
        objectName: "saveAsDialog"
        fileMode: FileDialog.SaveFile
        nameFilters: ["PNG (*.png)"]
        currentFolder: menu.sheet ? menu.sheet.suggestedFolder : ""
        selectedFile: menu.sheet && menu.sheet.suggestedFolder.toString() !== ""
            ? menu.sheet.suggestedFolder + "/" + menu.sheet.suggestedName : ""
        onAccepted: menu.sheet.saveTo(selectedFile)
        onRejected: menu.sheet.saveTo("")
    }
}
