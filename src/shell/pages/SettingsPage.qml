import QtQuick
import QtQuick.Controls
import Korvinet

// The settings page: routing mode, language, country and devices, one card each.
AppPage {
    id: page
    objectName: "settingsPage"
    property SettingsPageState pageState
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
                objectName: "setting_routing"
                width: column.width
                title: page.pageState ? page.pageState.routingTitle : ""
                subtitle: page.pageState ? page.pageState.routingSubtitle : ""
                subtitleColor: page.pageState ? page.pageState.routingColor : "transparent"
                chevronColor: page.pageState ? page.pageState.chevronColor : "white"
                onTapped: page.pageState.openRoutingMode()
            }
            SettingsCardRow {
                objectName: "setting_language"
                width: column.width
                title: page.pageState ? page.pageState.languageTitle : ""
                subtitle: page.pageState ? page.pageState.languageSubtitle : ""
                subtitleColor: page.pageState ? page.pageState.subtitleColor : "transparent"
                chevronColor: page.pageState ? page.pageState.chevronColor : "white"
                onTapped: page.pageState.openLanguages()
            }
            SettingsCardRow {
                objectName: "setting_country"
                width: column.width
                visible: page.pageState ? page.pageState.countryShown : false
                title: page.pageState ? page.pageState.countryTitle : ""
                subtitle: page.pageState ? page.pageState.countrySubtitle : ""
                subtitleColor: page.pageState ? page.pageState.subtitleColor : "transparent"
                chevronColor: page.pageState ? page.pageState.chevronColor : "white"
                onTapped: page.pageState.openCountry()
            }
            SettingsCardRow {
                objectName: "setting_devices"
                width: column.width
                title: page.pageState ? page.pageState.devicesTitle : ""
                chevronColor: page.pageState ? page.pageState.chevronColor : "white"
                onTapped: page.pageState.openDevices()
            }
        }
    }
}
