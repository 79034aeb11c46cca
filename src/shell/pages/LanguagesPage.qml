import QtQuick
import QtQuick.Controls
import Korvinet

// The languages page: each language named in itself; the current one in the
// brand colour.
AppPage {
    id: page
    objectName: "languagesPage"
    property LanguagesPageState pageState
    titleText: pageState ? pageState.title : ""

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 40
        clip: true
        Column {
            id: column
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 10
            Repeater {
                model: page.pageState
                delegate: SettingsCardRow {
                    required property string code
                    required property string name
                    required property color nameColor
                    objectName: "language_" + code
                    width: column.width
                    title: name
                    titleColor: nameColor
                    chevron: false
                    onTapped: page.pageState.selectLanguage(code)
                }
            }
        }
    }

    SnackBar {
        id: snackBar
        objectName: "languageSnackBar"
        duration: page.pageState ? page.pageState.snackDuration : 4000
    }
    Connections {
        target: page.pageState
        function onSnack(message) {
            snackBar.message = message
            snackBar.open()
        }
    }
}
