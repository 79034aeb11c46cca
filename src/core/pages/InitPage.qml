import QtQuick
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

    // A column whose gaps share the height left over: above the logo, under
    // it, under the bar, under the error (while there is one) and under the
    // loading picture. Placed by hand, as the layouts module would load with
    // the first page only for this.
    Item {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 50
        anchors.rightMargin: 50
        anchors.bottomMargin: 50
        readonly property real gap: Math.max(0, (height - logo.height - progressBar.height
            - (errorLabel.visible ? errorLabel.height : 0) - loadingImage.height) / (errorLabel.visible ? 5 : 4))

        FutureAssetImage {
            id: logo
            objectName: "initLogo"
            y: Math.round(column.gap)
            width: column.width
            height: 153
            pathTemplate: "assets/images/alias/{{source}}/logo{{lang}}.png"
            fallbackToIcon: false
            // The app's name stands in for a logo the source has none of;
            // made only then, as a text loads its face at its size even
            // hidden.
            Loader {
                anchors.centerIn: parent
                active: !logo.pending && !logo.found
                sourceComponent: Text {
                    objectName: "initAppName"
                    text: page.pageState ? page.pageState.appName : ""
                    textFormat: Text.PlainText
                    color: AppTheme.textColor
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 28
                    font.bold: true
                }
            }
        }
        Rectangle {
            id: progressBar
            objectName: "initProgressBar"
            y: Math.round(column.gap * 2 + logo.height)
            width: column.width
            height: 18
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
        // Made only while there is an error: a text loads its face at its
        // size even hidden, and no other text of the first frame uses this
        // one.
        Loader {
            id: errorLabel
            objectName: "initErrorText"
            y: Math.round(column.gap * 3 + logo.height + progressBar.height)
            width: column.width
            visible: active
            active: page.pageState !== null && page.pageState.errorText !== ""
            sourceComponent: Text {
                text: page.pageState ? page.pageState.errorText : ""
                textFormat: Text.PlainText
                color: AppTheme.textColor
                font.family: AppTheme.fontFamily
                font.pixelSize: 14
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }
        FutureAssetImage {
            id: loadingImage
            objectName: "initLoadingImage"
            x: Math.round((column.width - width) / 2)
            y: Math.round(column.gap * (errorLabel.visible ? 4 : 3) + logo.height + progressBar.height
                + (errorLabel.visible ? errorLabel.height : 0))
            width: 160
            height: 160
            pathTemplate: "assets/images/themes/{{theme}}/loading.png"
        }
    }

    // The work starts once the page's first frame is drawn.
    readonly property var hostWindow: Window.window
    onHostWindowChanged: if (pageState && hostWindow) pageState.startAfterFrame(hostWindow)
    Component.onCompleted: if (pageState) pageState.startAfterFrame(hostWindow)
}
