import QtQuick
import QtQuick.Controls
import QtWebEngine
import Korvinet

// An address bar over an embedded web view. The view shows http(s) pages
// only; every navigation it is about to make is asked of the page state.
AppPage {
    id: page
    property WebPageState pageState
    readonly property color plainColor: AppTheme.isSibling ? "black" : "white"

    titleText: pageState ? pageState.title : ""

    Item {
        id: addressBar
        objectName: "webAddressBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 48

        TextField {
            id: field
            objectName: "webAddressField"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.right: buttons.left
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            color: page.plainColor
            placeholderText: page.pageState ? page.pageState.hint : ""
            placeholderTextColor: AppTheme.isSibling ? "#8A000000" : "#99FFFFFF"
            font.family: AppTheme.fontFamily
            font.pixelSize: 15
            selectByMouse: true
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
            text: page.pageState ? page.pageState.text : ""
            onTextChanged: if (page.pageState) page.pageState.text = text
            onActiveFocusChanged: if (page.pageState) page.pageState.focused = activeFocus
            onAccepted: page.pageState.navigate(text)
        }
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            readonly property bool editing: page.pageState ? page.pageState.focused : false

            ToolButton {
                objectName: "webClear"
                visible: buttons.editing
                width: 40
                height: 40
                focusPolicy: Qt.NoFocus
                contentItem: Item {
                    Rectangle {
                        anchors.centerIn: parent
                        width: 20
                        height: 20
                        radius: 10
                        color: "#9E9E9E"
                        Glyph { anchors.centerIn: parent; name: "close"; size: 14; color: "white" }
                    }
                }
                onClicked: page.pageState.clearText()
            }
            ToolButton {
                objectName: "webOpen"
                visible: buttons.editing
                width: 40
                height: 40
                focusPolicy: Qt.NoFocus
                contentItem: Glyph { name: "arrow_forward"; size: 22; color: page.plainColor }
                onClicked: page.pageState.navigate(field.text)
            }
            ToolButton {
                objectName: "webReload"
                visible: !buttons.editing
                width: 40
                height: 40
                contentItem: Glyph { name: "refresh"; size: 22; color: page.plainColor }
                onClicked: page.pageState.reload()
            }
            ToolButton {
                objectName: "webBack"
                visible: !buttons.editing
                enabled: page.pageState ? page.pageState.canGoBack : false
                width: 40
                height: 40
                contentItem: Glyph {
                    name: "arrow_back"
                    size: 22
                    color: page.plainColor
                    opacity: parent.enabled ? 1 : 0.38
                }
                onClicked: page.pageState.goBack()
            }
            ToolButton {
                objectName: "webForward"
                visible: !buttons.editing
                enabled: page.pageState ? page.pageState.canGoForward : false
                width: 40
                height: 40
                contentItem: Glyph {
                    name: "arrow_forward"
                    size: 22
                    color: page.plainColor
                    opacity: parent.enabled ? 1 : 0.38
                }
                onClicked: page.pageState.goForward()
            }
        }
    }
    Rectangle {
        id: barLine
        objectName: "webAddressLine"
        anchors.top: addressBar.bottom
        width: parent.width
        height: 2
        color: page.pageState && page.pageState.focused ? AppTheme.accentColor : "transparent"
    }
    Rectangle {
        objectName: "webProgress"
        anchors.top: addressBar.bottom
        height: 2
        width: parent.width * (page.pageState ? page.pageState.loadProgress : 0) / 100
        visible: page.pageState ? page.pageState.loading : false
        color: AppTheme.accentColor
    }
    Text {
        id: errorLine
        objectName: "webError"
        anchors.top: barLine.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 8
        height: visible ? implicitHeight : 0
        visible: text !== ""
        text: page.pageState ? page.pageState.errorText : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: AppTheme.fontFamily
        font.pixelSize: 13
        color: "#F44336"
    }

    WebEngineView {
        id: view
        objectName: "webView"
        anchors.top: errorLine.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        url: page.pageState ? page.pageState.initialUrl : "about:blank"
        settings.localContentCanAccessFileUrls: false
        settings.localContentCanAccessRemoteUrls: false
        settings.javascriptCanOpenWindows: false
        settings.javascriptCanAccessClipboard: false
        settings.pluginsEnabled: false
        settings.allowRunningInsecureContent: false
        settings.fullScreenSupportEnabled: false
        settings.screenCaptureEnabled: false

        onNavigationRequested: (request) => {
            if (!page.pageState || !page.pageState.allowNavigation(request.url, request.isMainFrame))
                request.reject()
        }
        // A web page's console is the page's own, not the app's log.
        onJavaScriptConsoleMessage: (level, message, lineNumber, sourceId) => {}
        onNewWindowRequested: (request) => page.pageState.openWindowRequest(request.requestedUrl)
        onLoadingChanged: (info) => {
            if (!page.pageState)
                return
            if (info.status === WebEngineView.LoadStartedStatus)
                page.pageState.reportLoadStarted()
            else
                page.pageState.reportLoadFinished(info.status !== WebEngineView.LoadFailedStatus,
                                                  info.errorString)
        }
        onLoadProgressChanged: if (page.pageState) page.pageState.reportProgress(loadProgress)
        onTitleChanged: if (page.pageState) page.pageState.reportTitle(title)
        onUrlChanged: if (page.pageState) page.pageState.reportUrl(url)
        onCanGoBackChanged: page.reportHistory()
        onCanGoForwardChanged: page.reportHistory()
    }

    function reportHistory() {
        if (pageState)
            pageState.reportHistory(view.canGoBack, view.canGoForward)
    }

    Connections {
        target: page.pageState
        function onLoadRequested(url) { view.url = url }
        function onReloadRequested() { view.reload() }
        function onBackRequested() { view.goBack() }
        function onForwardRequested() { view.goForward() }
        function onFocusReleased() { field.focus = false; page.forceActiveFocus() }
    }
    onPageStateChanged: if (pageState) pageState.attachView(true)
    Component.onCompleted: if (pageState) pageState.attachView(true)
    Component.onDestruction: if (pageState) pageState.attachView(false)
}
