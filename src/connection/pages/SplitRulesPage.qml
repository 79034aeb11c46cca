import QtQuick
import QtQuick.Controls
import Korvinet

// The split-rules section: a header that folds the mode list away and, for
// the domain modes, the rule editor.
Column {
    id: section
    property SplitRulesPageState sectionState
    property bool modeListShown: true
    signal toggleModeList()
    spacing: 8

    Rectangle {
        visible: section.modeListShown
        width: section.width
        height: 1
        color: Qt.rgba(AppTheme.textColor.r, AppTheme.textColor.g, AppTheme.textColor.b, 0.15)
    }

    ItemDelegate {
        objectName: "splitRulesHeader"
        width: section.width
        onClicked: section.toggleModeList()
        contentItem: Item {
            implicitHeight: headerText.implicitHeight
            Column {
                id: headerText
                width: parent.width - 40
                Text {
                    width: parent.width
                    text: section.sectionState ? section.sectionState.title : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: AppTheme.fontFamily
                    font.pointSize: 16
                    font.bold: true
                    color: AppTheme.textColor
                }
                Text {
                    width: parent.width
                    text: section.sectionState ? section.sectionState.modeName : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: AppTheme.fontFamily
                    font.pointSize: 12
                    font.bold: true
                    color: AppTheme.primaryColor
                }
            }
            Glyph {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                name: section.modeListShown ? "keyboard_arrow_up" : "keyboard_arrow_down"
                size: 24
                color: AppTheme.textColor
            }
        }
    }

    SplitRuleEditor {
        objectName: "splitRuleEditor"
        width: section.width
        visible: editorState !== null
        editorState: section.sectionState ? section.sectionState.editor : null
    }

    Component {
        id: noticeBar
        SnackBar {}
    }

    Connections {
        target: section.sectionState
        function onNoticeRequested(message, durationMs) {
            const bar = noticeBar.createObject(section.Window.window ? section.Window.window.contentItem : section,
                                               { message: message, duration: durationMs })
            if (!bar) {
                section.sectionState.noticeClosed()
                return
            }
            const owner = section.sectionState
            bar.closed.connect(function() { if (owner) owner.noticeClosed(); bar.destroy() })
            bar.open()
        }
    }
}
