import QtQuick
import QtQuick.Controls
import Korvinet

// The region card under the home page's status text; a tap opens the nodes page.
FocusScope {
    id: card
    objectName: "nodeChooserCard"
    implicitWidth: 320
    implicitHeight: column.implicitHeight
    readonly property alias cardState: cardState

    NodeChooserCardState {
        id: cardState
        focused: card.activeFocus
    }

    Column {
        id: column
        width: parent.width
        spacing: 4

        AbstractButton {
            id: button
            objectName: "nodeChooserButton"
            width: parent.width
            height: 56
            focusPolicy: Qt.StrongFocus
            onClicked: cardState.tap()
            background: Rectangle {
                radius: AppTheme.radiusFor(button.height)
                color: AppTheme.cardColor
                border.color: button.activeFocus ? AppTheme.focusColor : AppTheme.cardEdgeColor
            }
            contentItem: Row {
                spacing: 12
                leftPadding: 12
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 36
                    radius: 18
                    clip: true
                    color: "transparent"
                    Image {
                        anchors.centerIn: parent
                        width: 36
                        height: 27
                        fillMode: Image.PreserveAspectCrop
                        visible: cardState.avatar === "flag" && cardState.flag !== ""
                        source: visible ? cardState.flag : ""
                        onStatusChanged: if (status === Image.Error) cardState.flagFailed()
                    }
                    Glyph {
                        anchors.centerIn: parent
                        visible: cardState.avatar === "icon"
                        name: "location_pin"
                        color: AppTheme.primaryColor
                    }
                    BusyIndicator {
                        anchors.centerIn: parent
                        width: 28
                        height: 28
                        visible: cardState.avatar === "spinner"
                        running: visible
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: button.width - 36 - 12 * 3 - 24
                    Text {
                        objectName: "nodeChooserText"
                        width: parent.width
                        text: cardState.centreText
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 15
                        font.bold: true
                        color: cardState.focused ? "black" : AppTheme.textColor
                    }
                    Row {
                        visible: cardState.badgeKind !== ""
                        spacing: 4
                        PlanBadge {
                            width: 16
                            height: 16
                            kind: cardState.badgeKind !== "" ? cardState.badgeKind : "free"
                        }
                        Text {
                            text: cardState.badgeLabel
                            textFormat: Text.PlainText
                            font.family: AppTheme.fontFamily
                            font.pixelSize: 12
                            color: cardState.focused ? "black" : AppTheme.textColor
                        }
                    }
                }
                Glyph {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: cardState.hasRegion
                    name: "chevron_right"
                    size: 20
                    color: cardState.focused ? "black" : AppTheme.textColor
                }
            }
        }

        Flow {
            width: parent.width
            spacing: 6
            visible: cardState.adminLines.length > 0
            Repeater {
                model: cardState.adminLines
                Text {
                    required property string modelData
                    text: modelData
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: cardState.adminLinesRed ? "#F44336" : AppTheme.textColor
                }
            }
        }
    }

    Component.onCompleted: cardState.rebuild()
}
