import QtQuick
import QtQuick.Controls
import Korvinet

// The country page: the automatic switch and the chosen country, which opens
// the picker while the choice is the user's.
AppPage {
    id: page
    objectName: "countryPage"
    property CountryPageState pageState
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
            SettingsCardRow {
                objectName: "country_automatic"
                width: column.width
                startPadding: 14
                title: page.pageState ? page.pageState.automaticTitle : ""
                chevron: false
                onTapped: page.pageState.setAutomatic(!page.pageState.automatic)
                trailing: Switch {
                    id: autoSwitch
                    objectName: "country_automatic_switch"
                    checked: page.pageState ? page.pageState.automatic : false
                    palette.highlight: AppTheme.primaryColor
                    palette.button: checked ? AppTheme.primaryColor : "#9E9E9E"
                    onToggled: {
                        const wanted = checked
                        // The state decides; the switch then follows it.
                        checked = Qt.binding(() => page.pageState ? page.pageState.automatic : false)
                        page.pageState.setAutomatic(wanted)
                    }
                }
            }
            SettingsCardRow {
                objectName: "country_choice"
                width: column.width
                title: page.pageState ? page.pageState.countryTitle : ""
                subtitle: page.pageState ? page.pageState.countrySubtitle : ""
                subtitleColor: page.pageState ? page.pageState.chevronColor : "white"
                chevron: page.pageState ? !page.pageState.automatic : false
                chevronColor: page.pageState ? page.pageState.chevronColor : "white"
                onTapped: page.pageState.openPicker()
            }
        }
    }

    CountryPickerSheet {
        objectName: "countryPicker"
        pageState: page.pageState
    }
}
