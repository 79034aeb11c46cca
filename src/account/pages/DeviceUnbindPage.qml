import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

AppPage {
    id: page
    property DeviceUnbindPageState pageState

    titleText: pageState ? pageState.text("device_unbind_title") : ""

    ProgressBar {
        objectName: "unbindProgress"
        anchors.top: parent.top
        width: parent.width
        height: 3
        z: 1
        indeterminate: true
        visible: page.pageState ? page.pageState.requestRunning : false
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        Column {
            id: table
            width: parent.width - 32
            x: 16
            topPadding: 12
            bottomPadding: 24

            RowLayout {
                width: parent.width
                height: 40
                Text {
                    Layout.fillWidth: true
                    text: page.pageState ? page.pageState.text("device") : ""
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 16
                    font.bold: true
                    color: AppTheme.textColor
                    elide: Text.ElideRight
                }
                Text {
                    Layout.minimumWidth: 100
                    horizontalAlignment: Text.AlignHCenter
                    text: page.pageState ? page.pageState.text("device_actions") : ""
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 16
                    font.bold: true
                    color: AppTheme.textColor
                }
            }
            Repeater {
                objectName: "deviceRows"
                model: page.pageState ? page.pageState.devices : null
                delegate: Item {
                    id: row
                    required property int index
                    required property string deviceName
                    required property string deviceModel
                    required property string platformLine
                    required property string lastUsed
                    required property bool current
                    required property bool loading
                    objectName: "deviceRow" + index
                    width: table.width
                    height: Math.max(cells.implicitHeight + 16, 50)

                    RowLayout {
                        id: cells
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        Column {
                            Layout.fillWidth: true
                            Text {
                                width: parent.width
                                text: row.deviceName
                                textFormat: Text.PlainText
                                font.family: AppTheme.fontFamily
                                font.pixelSize: 14
                                font.bold: true
                                color: AppTheme.textColor
                                elide: Text.ElideRight
                            }
                            Text {
                                width: parent.width
                                height: 16
                                text: row.deviceModel
                                textFormat: Text.PlainText
                                font.family: AppTheme.fontFamily
                                font.pixelSize: 12
                                color: AppTheme.textColor
                                elide: Text.ElideRight
                            }
                            Text {
                                width: parent.width
                                height: 16
                                text: row.platformLine
                                textFormat: Text.PlainText
                                font.family: AppTheme.fontFamily
                                font.pixelSize: 12
                                color: AppTheme.textColor
                                elide: Text.ElideRight
                            }
                            Text {
                                width: parent.width
                                height: 16
                                text: row.lastUsed
                                textFormat: Text.PlainText
                                font.family: AppTheme.fontFamily
                                font.pixelSize: 12
                                color: AppTheme.textColor
                                elide: Text.ElideRight
                            }
                        }
                        Item {
                            Layout.preferredWidth: 100
                            Layout.preferredHeight: 35
                            Text {
                                objectName: "currentDevice"
                                anchors.centerIn: parent
                                visible: row.current
                                text: page.pageState ? page.pageState.text("current_device") : ""
                                textFormat: Text.PlainText
                                font.family: AppTheme.fontFamily
                                font.pixelSize: 14
                                font.bold: true
                                color: AppTheme.textColor
                            }
                            ProgressRing {
                                anchors.centerIn: parent
                                visible: !row.current && row.loading
                                running: visible
                                size: 24
                                strokeWidth: 3
                                color: AppTheme.primaryColor
                            }
                            AppButton {
                                objectName: "unbindButton"
                                anchors.fill: parent
                                visible: !row.current && !row.loading
                                enabled: page.pageState ? !page.pageState.requestRunning || page.pageState.limitFlow : false
                                labelSize: 14
                                text: page.pageState ? page.pageState.text("unbind") : ""
                                onClicked: page.pageState.unbind(row.index)
                            }
                        }
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: "#1F000000"
                    }
                }
            }
        }
    }
}
