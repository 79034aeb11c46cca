import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// The payment-method picker: one card per offered method, the selected one
// framed in the theme colour, and the pay button.
Item {
    id: root
    property PaymentMethodPickerState dialogState
    property real availableWidth: 340
    property real availableHeight: 600
    readonly property bool hasMethods: dialogState && dialogState.methods.length > 0

    implicitWidth: Math.min(480, availableWidth)
    implicitHeight: Math.min(content.implicitHeight + 40, availableHeight)
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        radius: AppTheme.dialogRadius
        color: "white"
    }
    MouseArea { anchors.fill: parent }

    Flickable {
        anchors.fill: parent
        anchors.margins: 20
        contentHeight: content.implicitHeight
        clip: true
        ColumnLayout {
            id: content
            width: parent.width
            spacing: 14

            Text {
                objectName: "pickerTitle"
                Layout.fillWidth: true
                Layout.rightMargin: 30
                Layout.leftMargin: 30
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.family: AppTheme.fontFamily
                font.pixelSize: 22
                font.bold: true
                color: AppTheme.primaryColor
                text: root.dialogState ? root.dialogState.labels.payment_method_title : ""
                textFormat: Text.PlainText
            }
            Text {
                objectName: "pickerDescription"
                visible: root.hasMethods
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.family: AppTheme.fontFamily
                font.pixelSize: 15
                color: "black"
                horizontalAlignment: root.dialogState && root.dialogState.numberedDescription ? Text.AlignLeft : Text.AlignHCenter
                text: root.dialogState ? root.dialogState.labels.payment_method_desc : ""
                textFormat: Text.PlainText
            }
            Text {
                objectName: "pickerEmpty"
                visible: !root.hasMethods
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.family: AppTheme.fontFamily
                font.pixelSize: 20
                font.bold: true
                color: "black"
                text: root.dialogState ? root.dialogState.labels.payment_method_empty : ""
                textFormat: Text.PlainText
            }
            Flow {
                objectName: "methodCards"
                Layout.fillWidth: true
                spacing: 10
                Repeater {
                    model: root.dialogState ? root.dialogState.methods : []
                    delegate: Rectangle {
                        id: card
                        required property string modelData
                        objectName: "methodCard_" + modelData
                        readonly property bool selected: root.dialogState && root.dialogState.selectedMethod === modelData
                        width: 130
                        height: 110
                        radius: 10
                        color: "#F5F5F5"
                        border.width: 2
                        border.color: selected ? AppTheme.primaryColor : "white"
                        activeFocusOnTab: true
                        Keys.onSpacePressed: root.dialogState.select(modelData)
                        Column {
                            anchors.centerIn: parent
                            spacing: 4
                            Item {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 44
                                height: 44
                                Image {
                                    id: picture
                                    anchors.fill: parent
                                    fillMode: Image.PreserveAspectFit
                                    source: root.dialogState ? root.dialogState.imageUrl(card.modelData) : ""
                                }
                                Glyph {
                                    anchors.centerIn: parent
                                    visible: picture.status !== Image.Ready
                                    name: "payment"
                                    size: 36
                                    color: "#616161"
                                }
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: card.width - 12
                                horizontalAlignment: Text.AlignHCenter
                                elide: Text.ElideRight
                                font.family: AppTheme.fontFamily
                                font.pixelSize: 14
                                color: "black"
                                text: root.dialogState ? root.dialogState.labelFor(card.modelData) : ""
                                textFormat: Text.PlainText
                            }
                            Rectangle {
                                objectName: "recommendedBadge"
                                anchors.horizontalCenter: parent.horizontalCenter
                                visible: root.dialogState && root.dialogState.isRecommended(card.modelData)
                                width: badge.implicitWidth + 12
                                height: badge.implicitHeight + 4
                                radius: height / 2
                                color: AppTheme.accentColor
                                Text {
                                    id: badge
                                    anchors.centerIn: parent
                                    font.pixelSize: 11
                                    color: "white"
                                    text: root.dialogState ? root.dialogState.labels.recommended : ""
                                    textFormat: Text.PlainText
                                }
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.dialogState.select(card.modelData)
                        }
                    }
                }
            }
            AppButton {
                objectName: "pickerPayButton"
                visible: root.hasMethods
                Layout.fillWidth: true
                text: root.dialogState ? root.dialogState.labels.plan_pay : ""
                onClicked: root.dialogState.pay()
            }
        }
    }

    AbstractButton {
        objectName: "pickerCloseButton"
        anchors.top: parent.top
        anchors.right: parent.right
        width: 50
        height: 50
        padding: 10
        contentItem: Glyph { name: "close"; size: 30; color: "black" }
        onClicked: root.dialogState.close()
    }
}
