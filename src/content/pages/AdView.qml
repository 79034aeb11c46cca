import QtQuick
import Korvinet

// One ad on screen: an inline banner of a page (give it `pick` and rebuild on
// `finished`), or a popup of the ad overlay (give it its `entry`). A click
// anywhere opens the ad's link; only the close control closes a popup.
Item {
    id: view
    property alias entry: adState.entry
    property alias pick: adState.pick
    readonly property alias viewState: adState
    signal finished()

    readonly property bool popup: adState.popup
    readonly property real dialogWidth: Math.min(width - 48, 380)

    width: parent ? parent.width : implicitWidth
    height: popup ? (parent ? parent.height : implicitHeight) : adContent.height
    implicitHeight: adContent.height
    opacity: adState.mediaKind === "" && !popup ? 0 : 1
    Behavior on opacity { NumberAnimation { duration: 200 } }

    AdViewState {
        id: adState
        onAdFinished: view.finished()
    }

    // Full screen: opaque black, itself part of the click area. Dialog: a
    // dimmed backdrop. Floating dialog: nothing behind.
    Rectangle {
        anchors.fill: parent
        visible: view.popup && adState.popupMode !== 2
        color: adState.popupMode === 0 ? "#FF000000" : "#8A000000"
        // The dimmed backdrop only holds the pages under it still.
        MouseArea {
            anchors.fill: parent
            cursorShape: adState.popupMode === 0 && adState.hasLink ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: if (adState.popupMode === 0) adState.onTap()
        }
    }

    Item {
        id: adContent
        objectName: "adContent"
        readonly property bool fullScreen: view.popup && adState.popupMode === 0
        width: fullScreen ? view.width : (view.popup ? view.dialogWidth : view.width)
        height: fullScreen && adState.cover ? view.height : media.height
        anchors.centerIn: view.popup ? view : undefined
        Behavior on height { enabled: !view.popup; NumberAnimation { duration: 200 } }

        MouseArea {
            objectName: "adClickArea"
            anchors.fill: parent
            cursorShape: adState.hasLink ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: adState.onTap()
        }

        Item {
            id: media
            width: parent.width
            height: adState.mediaKind === "image" ? picture.shownHeight
                  : adState.mediaKind === "text" ? textBox.height : 0

            Image {
                id: picture
                objectName: "adImage"
                visible: adState.mediaKind === "image"
                source: adState.imageSource
                asynchronous: true
                cache: true
                readonly property bool fills: adState.cover && !adState.contain
                readonly property real natural: implicitWidth > 0 ? implicitHeight * Math.min(1, parent.width / implicitWidth) : 0
                readonly property real shownHeight: status !== Image.Ready ? 0
                    : (adContent.fullScreen && adState.cover) ? view.height
                    : fills ? parent.width * implicitHeight / Math.max(1, implicitWidth)
                    : natural
                width: fills || adState.contain ? parent.width : Math.min(parent.width, implicitWidth)
                height: shownHeight
                anchors.horizontalCenter: parent.horizontalCenter
                fillMode: adState.contain ? Image.PreserveAspectFit : (fills ? Image.PreserveAspectCrop : Image.Stretch)
                opacity: status === Image.Ready ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 300 } }
                onStatusChanged: if (status === Image.Error) adState.imageFailed()
            }

            Rectangle {
                id: textBox
                objectName: "adTextBody"
                visible: adState.mediaKind === "text"
                width: parent.width
                color: "#FFFFFF"
                radius: view.popup ? 8 : 0
                height: adState.bodyHtml === "" ? (view.popup ? 45 : 0)
                      : Math.max(view.popup ? 45 : 0, body.implicitHeight + 24)
                HtmlText {
                    id: body
                    visible: adState.bodyHtml !== ""
                    x: 12
                    y: 12
                    width: parent.width - 24
                    html: adState.bodyHtml
                    bodyStyle: ({ "color": "#000000" })
                }
            }
        }

        Rectangle {
            objectName: "adTag"
            visible: adState.mediaKind !== ""
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 6
            radius: 3
            color: "#99000000"
            width: tagText.implicitWidth + 10
            height: tagText.implicitHeight + 4
            Text {
                id: tagText
                anchors.centerIn: parent
                text: adState.adLabel
                textFormat: Text.PlainText
                color: "#FFFFFF"
                font.family: AppTheme.fontFamily
                font.pixelSize: 11
            }
        }

        // Closes the popup once its display time is over; "Go Back" (Escape
        // or the Back key) does the same while it has the focus.
        Rectangle {
            id: closeControl
            objectName: "adClose"
            visible: view.popup
            focus: view.popup
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 8
            radius: height / 2
            color: "#99000000"
            height: 28
            width: closeRow.implicitWidth + 16
            Row {
                id: closeRow
                anchors.centerIn: parent
                spacing: 4
                Text {
                    objectName: "adCountdown"
                    visible: text !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    text: adState.countdownText
                    textFormat: Text.PlainText
                    color: "#FFFFFF"
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 13
                }
                Glyph {
                    objectName: "adCloseIcon"
                    visible: adState.showCloseIcon
                    anchors.verticalCenter: parent.verticalCenter
                    name: "close"
                    size: 18
                    color: "#FFFFFF"
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: adState.dismiss()
            }
            Keys.onPressed: function (event) {
                if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
                    adState.dismiss()
                    event.accepted = true
                }
            }
            Component.onCompleted: if (view.popup) forceActiveFocus()
        }
    }
}
