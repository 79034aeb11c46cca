import QtQuick
import Qt5Compat.GraphicalEffects
import Korvinet

// A poster: the background picture, the logo, the message and signature,
// the code box and the QR row. The outermost item is what an export grabs;
// everything shown comes from the card state.
Item {
    id: card
    objectName: "posterCapture"
    property PosterCardState cardState
    readonly property bool ready: cardState !== null
    implicitWidth: 360

    // Text over a copy of itself in the shadow colour, one pixel down and right.
    component ShadowText: Text {
        id: shadowed
        textFormat: Text.PlainText
        property color shadowColor: "black"
        Text {
            z: -1
            x: 1
            y: 1
            width: shadowed.width
            height: shadowed.height
            text: shadowed.text
            textFormat: shadowed.textFormat
            font: shadowed.font
            wrapMode: shadowed.wrapMode
            horizontalAlignment: shadowed.horizontalAlignment
            verticalAlignment: shadowed.verticalAlignment
            color: shadowed.shadowColor
            opacity: 0.6
        }
    }
    implicitHeight: column.implicitHeight + 48

    Rectangle {
        id: face
        anchors.fill: parent
        radius: 16
        color: card.ready ? card.cardState.cardFill : "#313F53"
        // The software renderer draws no shader effects; it gets square corners.
        layer.enabled: card.GraphicsInfo.api !== GraphicsInfo.Software && card.GraphicsInfo.api !== GraphicsInfo.Unknown
        layer.smooth: true
        layer.effect: OpacityMask {
            maskSource: Rectangle { width: face.width; height: face.height; radius: 16 }
        }

        // Without a setting, or when that picture cannot be loaded; nothing
        // while it loads.
        Image {
            id: defaultBackground
            objectName: "posterDefaultBackground"
            anchors.fill: parent
            fillMode: Image.PreserveAspectCrop
            visible: remoteBackground.source.toString() === "" || remoteBackground.status === Image.Error
            source: card.ready ? card.cardState.defaultBackground : ""
        }
        Image {
            id: remoteBackground
            anchors.fill: parent
            fillMode: Image.PreserveAspectCrop
            visible: status === Image.Ready
            source: card.ready ? card.cardState.background : ""
        }
    }

    Column {
        id: column
        x: 24
        y: 24
        width: card.width - 48

        Item {
            width: parent.width
            height: 60
            Image {
                id: remoteLogo
                anchors.fill: parent
                fillMode: Image.PreserveAspectFit
                visible: status === Image.Ready
                source: card.ready ? card.cardState.logo : ""
            }
            Image {
                objectName: "posterDefaultLogo"
                anchors.fill: parent
                fillMode: Image.PreserveAspectFit
                visible: remoteLogo.source.toString() === "" || remoteLogo.status === Image.Error
                source: card.ready ? card.cardState.defaultLogo : ""
            }
        }
        Item { width: 1; height: 24 }

        Item {
            width: parent.width
            height: Math.max(120, texts.implicitHeight)
            Column {
                id: texts
                width: parent.width
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                ShadowText {
                    objectName: "posterMessage"
                    width: parent.width
                    visible: text !== ""
                    text: card.ready ? card.cardState.message : ""
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 18
                    color: card.ready ? card.cardState.textColor : "white"
                    shadowColor: card.ready ? card.cardState.textShadowColor : "black"
                }
                ShadowText {
                    objectName: "posterSignature"
                    width: parent.width
                    visible: text !== ""
                    text: card.ready ? card.cardState.signature : ""
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignRight
                    wrapMode: Text.Wrap
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 14
                    color: card.ready ? card.cardState.textColor : "white"
                    shadowColor: card.ready ? card.cardState.textShadowColor : "black"
                }
            }
        }

        Item {
            objectName: "posterCodeSection"
            visible: card.ready && card.cardState.hasCode
            width: parent.width
            height: visible ? 24 + codeBox.height : 0
            Rectangle {
                id: codeBox
                y: 24
                width: parent.width
                height: codeColumn.implicitHeight + 24
                radius: 10
                color: Qt.rgba(face.color.r, face.color.g, face.color.b, 0.75)
                border.width: 1.5
                border.color: card.ready ? card.cardState.accentColor : "transparent"
                Column {
                    id: codeColumn
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 8
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: card.ready ? card.cardState.codeLabel : ""
                        textFormat: Text.PlainText
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 13
                        color: card.ready ? card.cardState.accentColor : "white"
                        wrapMode: Text.Wrap
                    }
                    Rectangle {
                        width: parent.width
                        height: codeText.implicitHeight + 16
                        radius: 12
                        color: "#EAE4CD"
                        Text {
                            id: codeText
                            objectName: "posterCode"
                            anchors.centerIn: parent
                            width: parent.width - 16
                            horizontalAlignment: Text.AlignHCenter
                            text: card.ready ? card.cardState.code : ""
                            textFormat: Text.PlainText
                            font.family: AppTheme.fontFamily
                            font.pixelSize: 20
                            font.bold: true
                            font.letterSpacing: 4
                            color: "black"
                            wrapMode: Text.WrapAnywhere
                        }
                    }
                    Text {
                        objectName: "posterStatusLabel"
                        width: parent.width
                        visible: text !== ""
                        horizontalAlignment: Text.AlignHCenter
                        text: card.ready ? card.cardState.statusLabel : ""
                        textFormat: Text.PlainText
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 12
                        color: "#99FFFFFF"
                    }
                }
            }
        }
        Item {
            objectName: "posterCodeGap"
            width: 1
            height: card.ready ? card.cardState.codeGap : 0
        }

        Item {
            objectName: "posterQrSection"
            visible: card.ready && card.cardState.hasQr
            width: parent.width
            height: visible ? 20 + 72 + 16 : 0
            Row {
                y: 20
                width: parent.width
                spacing: 12
                ShadowText {
                    width: parent.width - plate.width - parent.spacing
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.ready ? card.cardState.qrCaption : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 12
                    color: card.ready ? card.cardState.subtitleColor : "white"
                    shadowColor: card.ready ? card.cardState.subtitleShadowColor : "black"
                }
                Rectangle {
                    id: plate
                    width: 72 + 16
                    height: 72 + 16
                    radius: 12
                    color: "white"
                    QrCodeItem {
                        id: qr
                        objectName: "posterQrCode"
                        anchors.centerIn: parent
                        width: 72
                        height: 72
                        visible: !failed
                        text: card.ready ? card.cardState.qrLink : ""
                    }
                    Text {
                        anchors.centerIn: parent
                        width: 72
                        visible: qr.failed
                        text: card.ready ? card.cardState.qrLink : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAnywhere
                        horizontalAlignment: Text.AlignHCenter
                        font.pixelSize: 10
                        color: "black"
                    }
                }
            }
        }
        Item {
            objectName: "posterQrGap"
            width: 1
            height: card.ready ? card.cardState.qrGap : 0
        }
    }
}
