import QtQuick
import QtQuick.Controls
import Korvinet

// The staff's diagnostics panel; a host page places it at the end of its
// content and gives it a state: DeveloperPage { pageState: DeveloperPageState {} }.
Column {
    id: panel
    objectName: "developerPage"
    property DeveloperPageState pageState
    width: parent ? parent.width : 400
    spacing: 6

    function t(key, fallback) {
        return panel.pageState ? panel.pageState.text(key, fallback || "") : ""
    }

    onVisibleChanged: if (pageState) pageState.shown = visible
    Component.onCompleted: if (pageState) pageState.shown = visible

    component Heading: Text {
        width: panel.width
        topPadding: 10
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: AppTheme.fontFamily
        font.pointSize: 14
        font.bold: true
        color: AppTheme.textColor
    }

    component CopyButton: ToolButton {
        property string value
        property string label
        implicitWidth: 32
        implicitHeight: 32
        ToolTip.visible: hovered
        ToolTip.text: panel.t("copy_to_clipboard")
        contentItem: Glyph { name: "content_copy"; size: 16; color: AppTheme.textColor }
        onClicked: ClipboardNotice.copy(panel, value, label || value)
    }

    component InfoRow: Row {
        property string label
        property string value
        width: panel.width
        spacing: 6
        Text {
            width: 120
            anchors.verticalCenter: parent.verticalCenter
            text: parent.label
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: AppTheme.fontFamily
            font.pointSize: 11
            font.bold: true
            color: AppTheme.textColor
        }
        Text {
            width: parent.width - 120 - 32 - 12
            anchors.verticalCenter: parent.verticalCenter
            text: parent.value
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            font.family: AppTheme.fontFamily
            font.pointSize: 11
            color: AppTheme.textColor
        }
        CopyButton {
            anchors.verticalCenter: parent.verticalCenter
            value: parent.value
            label: parent.label
        }
    }

    component HostRow: Row {
        id: hostRow
        property string host
        property bool spinning
        property bool needle
        width: panel.width
        spacing: 6
        Text {
            width: hostRow.width - 32 - 32 - 12
            anchors.verticalCenter: parent.verticalCenter
            text: hostRow.host
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            font.family: AppTheme.fontFamily
            font.pointSize: 11
            color: AppTheme.textColor
        }
        CopyButton {
            anchors.verticalCenter: parent.verticalCenter
            value: hostRow.host
        }
        Item {
            width: 32
            height: 32
            anchors.verticalCenter: parent.verticalCenter
            ProgressRing {
                anchors.centerIn: parent
                visible: hostRow.spinning
                running: visible
                size: 18
                strokeWidth: 2
            }
            ToolButton {
                objectName: "hostTest_" + hostRow.host
                anchors.fill: parent
                visible: !hostRow.spinning
                contentItem: Glyph { name: "network_check"; size: 18; color: AppTheme.accentColor }
                onClicked: hostRow.needle ? panel.pageState.testNeedle(hostRow.host)
                                          : panel.pageState.probeRowHost(hostRow.host)
            }
        }
    }

    component HostList: Column {
        property var rows: []
        width: panel.width
        Repeater {
            model: parent.rows
            delegate: HostRow {
                required property var modelData
                host: modelData.text
                spinning: modelData.spinning
                needle: modelData.needle
            }
        }
    }

    component FieldLabel: Text {
        width: panel.width
        textFormat: Text.PlainText
        font.family: AppTheme.fontFamily
        font.pointSize: 12
        font.bold: true
        color: AppTheme.textColor
    }

    // 1. Identity, network and device values.
    Repeater {
        model: panel.pageState ? panel.pageState.infoRows : []
        delegate: InfoRow {
            required property var modelData
            label: modelData.label
            value: modelData.value
        }
    }
    Item { width: 1; height: 8 }
    Repeater {
        model: panel.pageState ? panel.pageState.networkRows : []
        delegate: InfoRow {
            required property var modelData
            label: modelData.label
            value: modelData.value
        }
    }
    Heading { text: panel.t("clipboard_data", "Clipboard Data") }
    Repeater {
        model: panel.pageState ? panel.pageState.clipboardRows : []
        delegate: InfoRow {
            required property var modelData
            label: modelData.label
            value: modelData.value
        }
    }
    Text {
        visible: panel.pageState ? panel.pageState.clipboardRows.length === 0 : false
        text: panel.t("clipboard_data_empty", "-- No Data --")
        textFormat: Text.PlainText
        font.family: AppTheme.fontFamily
        font.pointSize: 11
        color: AppTheme.textColor
    }
    Heading { text: panel.t("app_device_info", "Device Info Plugin") }
    Repeater {
        model: panel.pageState ? panel.pageState.deviceRows : []
        delegate: InfoRow {
            required property var modelData
            label: modelData.label
            value: modelData.value
        }
    }

    // 2. The server and app switch.
    Heading { text: panel.t("setting_brain") }
    FieldLabel { text: panel.t("brain_url") }
    AppTextField {
        id: serverField
        objectName: "brainServerField"
        width: panel.width
        hint: panel.pageState ? panel.pageState.serverHint : ""
        text: panel.pageState ? panel.pageState.serverText : ""
        onTextChanged: if (panel.pageState) panel.pageState.serverText = text
        field.onAccepted: appIdField.field.forceActiveFocus()
    }
    FieldLabel { text: panel.t("brain_app") }
    AppTextField {
        id: appIdField
        objectName: "brainAppField"
        width: panel.width
        hint: "korvinet"
        text: panel.pageState ? panel.pageState.appIdText : ""
        onTextChanged: if (panel.pageState) panel.pageState.appIdText = text
        field.onAccepted: panel.pageState.changeServer()
    }
    SubmitButton {
        objectName: "brain_change"
        anchors.horizontalCenter: parent.horizontalCenter
        label: panel.t("change_brain_settings")
        busy: !!(panel.pageState && panel.pageState.busy)
        onClicked: panel.pageState.changeServer()
    }

    // 3. Live probe results.
    Heading { text: panel.t("domain_result", "Domain Result") }
    Repeater {
        model: panel.pageState ? panel.pageState.probeRows : []
        delegate: Row {
            id: probeRow
            required property var modelData
            objectName: "probeRow_" + modelData.host
            width: panel.width
            spacing: 6
            Column {
                width: probeRow.width - 30
                Text {
                    width: parent.width
                    text: probeRow.modelData.host
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAnywhere
                    font.family: AppTheme.fontFamily
                    font.pointSize: 11
                    color: AppTheme.textColor
                }
                Text {
                    width: parent.width
                    text: probeRow.modelData.start + (probeRow.modelData.duration ? "  " + probeRow.modelData.duration : "")
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pointSize: 10
                    color: AppTheme.textColor
                    opacity: 0.7
                }
            }
            Item {
                width: 24
                height: 24
                anchors.verticalCenter: parent.verticalCenter
                ProgressRing {
                    anchors.centerIn: parent
                    visible: probeRow.modelData.status === 0
                    running: visible
                    size: 18
                    strokeWidth: 2
                }
                Glyph {
                    anchors.centerIn: parent
                    visible: probeRow.modelData.status !== 0
                    name: probeRow.modelData.status > 0 ? "check_circle" : "cancel"
                    size: 20
                    color: probeRow.modelData.status > 0 ? "#2E7D32" : "#D32F2F"
                }
            }
        }
    }

    // 4. to 8. Every known host and fallback page.
    Heading { text: panel.t("domain_list", "Domain List") }
    HostList { rows: panel.pageState ? panel.pageState.activeHostRows : [] }
    Heading { text: panel.t("needle_list", "Needle List") }
    HostList { rows: panel.pageState ? panel.pageState.activeNeedleRows : [] }
    Column {
        width: panel.width
        visible: panel.pageState ? panel.pageState.channelSections.length > 0 : false
        Heading { text: panel.t("domain_list_channel_default", "Channel Default Domain List") }
        FieldLabel {
            text: panel.pageState ? panel.pageState.channelLine : ""
            font.bold: false
        }
        Repeater {
            model: panel.pageState ? panel.pageState.channelSections : []
            delegate: Column {
                required property var modelData
                width: panel.width
                FieldLabel { text: parent.modelData.name }
                HostList { rows: parent.modelData.hosts }
            }
        }
    }
    Heading { text: panel.t("domain_list_default", "Default Domain List") }
    HostList { rows: panel.pageState ? panel.pageState.defaultHostRows : [] }
    Heading { text: panel.t("needle_list_default", "Default Needle List") }
    HostList { rows: panel.pageState ? panel.pageState.defaultNeedleRows : [] }

    // 9. The fallback-page test.
    Heading { text: panel.t("needle_test", "Needle Test") }
    FieldLabel { text: panel.t("needle_url", "Url") }
    AppTextField {
        objectName: "needleUrlField"
        width: panel.width
        text: panel.pageState ? panel.pageState.needleUrlText : ""
        onTextChanged: if (panel.pageState) panel.pageState.needleUrlText = text
        field.onAccepted: panel.pageState.testNeedle("")
    }
    SubmitButton {
        objectName: "get_needle_domain"
        anchors.horizontalCenter: parent.horizontalCenter
        label: panel.t("get_needle_domain", "Get Needle Domain")
        busy: !!(panel.pageState && panel.pageState.needleBusy)
        onClicked: panel.pageState.testNeedle("")
    }
    Item { width: 1; height: 16 }
}
