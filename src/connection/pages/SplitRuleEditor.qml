import QtQuick
import QtQuick.Controls
import Korvinet

// The rule editor of one domain mode.
Column {
    id: editor
    property SplitRuleEditorState editorState
    spacing: 6

    component SiteLogo: Item {
        property string logo
        property bool loading
        implicitWidth: 32
        implicitHeight: 32
        BusyIndicator {
            anchors.fill: parent
            visible: parent.loading
            running: visible
        }
        Image {
            id: logoImage
            anchors.fill: parent
            visible: !parent.loading && parent.logo !== "" && status === Image.Ready
            fillMode: Image.PreserveAspectFit
            source: parent.logo === "" ? ""
                : "data:image/png;base64," + parent.logo.substring(parent.logo.lastIndexOf(",") + 1)
            onStatusChanged: if (status === Image.Error && editor.editorState) editor.editorState.logoFailed()
        }
        Glyph {
            anchors.centerIn: parent
            visible: !parent.loading && !logoImage.visible
            name: "language"
            size: 32
            color: AppTheme.textColor
        }
    }

    component Title: Text {
        width: editor.width
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: AppTheme.fontFamily
        font.pointSize: 14
        font.bold: true
        color: AppTheme.textColor
    }

    function describe(text) {
        descriptionText.text = text
        descriptionDialog.open()
    }

    Title {
        visible: editor.editorState && editor.editorState.rules.length > 0
        text: (editor.editorState ? editor.editorState.texts.split_routing_selected_domain_rules : "")
    }

    Repeater {
        model: editor.editorState ? editor.editorState.rules : []
        delegate: ItemDelegate {
            id: ruleRow
            required property var modelData
            required property int index
            objectName: "splitRule_" + modelData.name
            width: editor.width
            onClicked: editor.describe(modelData.description)
            contentItem: Row {
                spacing: 10
                SiteLogo {
                    anchors.verticalCenter: parent.verticalCenter
                    logo: ruleRow.modelData.logo
                    loading: ruleRow.modelData.loading
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: ruleRow.width - 100
                    Text {
                        width: parent.width
                        text: ruleRow.modelData.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: AppTheme.fontFamily
                        font.pointSize: 14
                        color: AppTheme.textColor
                    }
                    Text {
                        width: parent.width
                        visible: text !== ""
                        text: ruleRow.modelData.subtitle
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: AppTheme.fontFamily
                        font.pointSize: 12
                        color: Qt.rgba(AppTheme.textColor.r, AppTheme.textColor.g, AppTheme.textColor.b, 0.7)
                    }
                }
                ToolButton {
                    objectName: "removeRule_" + ruleRow.index
                    anchors.verticalCenter: parent.verticalCenter
                    contentItem: Glyph { name: "remove_circle"; size: 24; color: "#FF5252" }
                    onClicked: editor.editorState.removeRule(ruleRow.index)
                }
            }
        }
    }

    Title {
        text: (editor.editorState ? editor.editorState.texts.split_routing_add_rule_title : "")
    }

    Row {
        width: editor.width
        height: 40
        spacing: 6
        ComboBox {
            id: matchBox
            objectName: "matchTypeBox"
            width: 110
            height: 40
            model: editor.editorState ? editor.editorState.matchTypeLabels : []
            currentIndex: editor.editorState ? editor.editorState.matchTypes.indexOf(editor.editorState.matchType) : 1
            onActivated: index => editor.editorState.matchType = editor.editorState.matchTypes[index]
            background: Rectangle { color: "white"; border.width: 1; border.color: "#BDBDBD"; radius: 4 }
        }
        TextField {
            id: ruleField
            objectName: "ruleField"
            width: parent.width - 110 - 40 - 12
            height: 40
            placeholderText: (editor.editorState ? editor.editorState.texts.split_routing_add_domain_rule_hint : "")
            font.pointSize: 14
            color: "black"
            text: editor.editorState ? editor.editorState.text : ""
            onTextEdited: editor.editorState.text = text
            onAccepted: editor.editorState.addRule()
            background: Rectangle { color: "white"; border.width: 1; border.color: "#9E9E9E"; radius: 4 }
        }
        ToolButton {
            objectName: "addRuleButton"
            width: 40
            height: 40
            contentItem: Glyph { name: "add_circle"; size: 24; color: "#4CAF50" }
            ToolTip.visible: hovered
            ToolTip.text: (editor.editorState ? editor.editorState.texts.split_routing_add_rule_title : "")
            onClicked: editor.editorState.addRule()
        }
    }

    Item {
        width: editor.width
        height: editor.editorState && editor.editorState.errorShown ? errorRow.implicitHeight : 8
        Row {
            id: errorRow
            objectName: "ruleError"
            x: 116
            spacing: 5
            visible: editor.editorState ? editor.editorState.errorShown : false
            Glyph { name: "error_outline"; size: 17; color: "#F44336" }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: editor.editorState ? editor.editorState.errorText : ""
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pointSize: 10
                color: "#F44336"
            }
        }
    }

    Title {
        text: (editor.editorState ? editor.editorState.texts.split_routing_popular_sites_title : "")
    }

    Repeater {
        model: editor.editorState ? editor.editorState.sites : []
        delegate: ItemDelegate {
            id: siteRow
            required property var modelData
            objectName: "popularSite_" + modelData.name
            width: editor.width
            visible: !modelData.hidden
            height: visible ? implicitHeight : 0
            onClicked: editor.describe(modelData.description)
            contentItem: Row {
                spacing: 10
                SiteLogo {
                    anchors.verticalCenter: parent.verticalCenter
                    logo: siteRow.modelData.logo
                    loading: siteRow.modelData.loading
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: siteRow.width - 100
                    text: siteRow.modelData.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: AppTheme.fontFamily
                    font.pointSize: 14
                    color: AppTheme.textColor
                }
                ToolButton {
                    anchors.verticalCenter: parent.verticalCenter
                    contentItem: Glyph { name: "add_circle"; size: 24; color: "#4CAF50" }
                    onClicked: editor.editorState.addPopularSite(siteRow.modelData.name)
                }
            }
        }
    }

    Popup {
        id: descriptionDialog
        parent: Overlay.overlay
        x: 40
        y: 24
        width: parent ? parent.width - 80 : 300
        modal: true
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        contentItem: Text {
            id: descriptionText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: AppTheme.fontFamily
            font.pointSize: 14
            color: AppTheme.textColor
        }
    }
}
