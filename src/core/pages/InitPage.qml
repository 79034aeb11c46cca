import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// The start-up page: logo, progress bar with its percentage, the error that
// stopped start-up (if any) and the loading picture.
Item {
    id: page
    property InitPageState pageState
    // The plain picture hides everything under the page, the root view's
    // own background too (known from the state alone, so it holds before
    // the page is first shown).
    readonly property bool coversWindow: pageState ? pageState.plainBackground : false

    BrandBackground {
        anchors.fill: parent
        visible: !page.coversWindow
    }
    Image {
        objectName: "initBackground"
        anchors.fill: parent
        visible: page.coversWindow
        // The plain picture, whose decode start-up begins on a worker.
        source: visible ? "image://startpicture/plain" : ""
        fillMode: Image.PreserveAspectCrop
        // Decoded once at the window's fixed size, not at the picture's own
        // (twice as large each way); a size bound to the page's would decode
        // it again at every layout step.
        sourceSize: Qt.size(420, 720)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 50
        anchors.rightMargin: 50
        anchors.bottomMargin: 50
        spacing: 0

        Item { Layout.fillHeight: true }
        FutureAssetImage {
            id: logo
            objectName: "initLogo"
            Layout.fillWidth: true
            Layout.preferredHeight: 153
            pathTemplate: "assets/images/alias/{{source}}/logo{{lang}}.png"
            fallbackToIcon: false
            // The app's name stands in for a logo the source has none of.
            Text {
                objectName: "initAppName"
                anchors.centerIn: parent
                visible: !logo.pending && !logo.found
                text: page.pageState ? page.pageState.appName : ""
                textFormat: Text.PlainText
                color: AppTheme.textColor
                font.family: AppTheme.fontFamily
                font.pixelSize: 28
                font.bold: true
            }
        }
        Item { Layout.fillHeight: true }
        Rectangle {
            objectName: "initProgressBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 18
            radius: 10
            color: Qt.rgba(AppTheme.textColor.r, AppTheme.textColor.g, AppTheme.textColor.b, 0.18)
            clip: true
            Rectangle {
                width: parent.width * (page.pageState ? page.pageState.progress : 0)
                height: parent.height
                radius: 10
                color: AppTheme.accentColor
                Behavior on width { NumberAnimation { duration: 250 } }
            }
            Text {
                objectName: "initProgressText"
                anchors.centerIn: parent
                text: page.pageState ? page.pageState.progressText : ""
                textFormat: Text.PlainText
                color: AppTheme.textColor
                font.family: AppTheme.fontFamily
                font.pixelSize: 12
                font.bold: true
            }
        }
        Item {
            Layout.fillHeight: true
            visible: errorLabel.visible
        }
        Text {
            id: errorLabel
            objectName: "initErrorText"
            Layout.fillWidth: true
            visible: page.pageState && page.pageState.errorText !== ""
            text: page.pageState ? page.pageState.errorText : ""
            textFormat: Text.PlainText
            color: AppTheme.textColor
            font.family: AppTheme.fontFamily
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item { Layout.fillHeight: true }
        FutureAssetImage {
            objectName: "initLoadingImage"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 160
            Layout.preferredHeight: 160
            pathTemplate: "assets/images/themes/{{theme}}/loading.png"
        }
        Item { Layout.fillHeight: true }
    }

    // The work starts once the page's first frame is drawn.
    readonly property var hostWindow: Window.window
    onHostWindowChanged: if (pageState && hostWindow) pageState.startAfterFrame(hostWindow)
    Component.onCompleted: if (pageState) pageState.startAfterFrame(hostWindow)
}
