import QtQuick
import QtQuick.Controls
import Korvinet

// The scaffold of a page: background, a transparent top bar (title, or the
// app icon), the connection-trouble buttons, a hairline once the body is
// scrolled, and taps outside a field take the keyboard focus away.
FocusScope {
    id: page
    default property alias body: bodyHolder.data
    property Component customTopBar
    property Component titleView
    property string titleText
    property Component extraActions
    property Component leading
    property real leadingWidth: 56
    property color backgroundColor: "transparent"
    property bool automaticBackButton: true
    // The scrolling view of the body; found by itself when left empty.
    property Flickable scrollSource
    readonly property bool canPop: StackView.index > 0
    readonly property alias pageState: state
    readonly property bool scrolled: state.scrolled

    AppPageState { id: state }

    BrandBackground {
        anchors.fill: parent
        fill: page.backgroundColor
    }

    Item {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: customBar.active ? customBar.height : 50
        z: 1

        Loader {
            id: customBar
            width: parent.width
            active: page.customTopBar !== null
            sourceComponent: page.customTopBar
        }

        Item {
            anchors.fill: parent
            visible: !customBar.active

            Item {
                id: leadingBox
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: leadingLoader.active || backButton.visible ? page.leadingWidth : 16
                height: parent.height
                Loader {
                    id: leadingLoader
                    anchors.centerIn: parent
                    active: page.leading !== null
                    sourceComponent: page.leading
                }
                ToolButton {
                    id: backButton
                    objectName: "back_button"
                    anchors.centerIn: parent
                    visible: !leadingLoader.active && page.automaticBackButton && page.canPop
                    contentItem: Glyph { name: "chevron_right"; rotation: 180; color: AppTheme.primaryColor }
                    onClicked: state.back()
                }
            }

            Row {
                id: actions
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                ToolButton {
                    objectName: "network_retry_button"
                    visible: state.showNetworkRetry
                    contentItem: Glyph { name: "signal_wifi_statusbar_connected_no_internet_4"; color: "#F44336" }
                    onClicked: state.retryNetwork()
                }
                ToolButton {
                    objectName: "test_hub_sign"
                    visible: state.showHubReset
                    contentItem: Glyph { name: "remove_moderator"; color: AppTheme.accentColor }
                    onClicked: state.resetHubs()
                }
                Loader {
                    anchors.verticalCenter: parent.verticalCenter
                    active: page.extraActions !== null
                    sourceComponent: page.extraActions
                }
            }

            Item {
                anchors.left: leadingBox.right
                anchors.right: actions.left
                anchors.rightMargin: Math.max(0, leadingBox.width - actions.width)
                anchors.leftMargin: Math.max(0, actions.width - leadingBox.width)
                height: parent.height
                Loader {
                    anchors.centerIn: parent
                    active: page.titleView !== null
                    sourceComponent: page.titleView
                }
                Text {
                    objectName: "pageTitle"
                    anchors.fill: parent
                    visible: page.titleView === null && page.titleText !== ""
                    text: page.titleText
                    textFormat: Text.PlainText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 20
                    font.bold: true
                    color: AppTheme.primaryColor
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                FutureAssetImage {
                    objectName: "pageAppIcon"
                    anchors.centerIn: parent
                    visible: page.titleView === null && page.titleText === ""
                    active: visible
                    height: 33
                    width: 33
                    pathTemplate: "assets/images/alias/{{source}}/icon.png"
                }
            }
        }
    }

    Rectangle {
        objectName: "topBarLine"
        anchors.top: topBar.bottom
        width: parent.width
        height: 1
        z: 1
        color: state.scrolled ? Qt.rgba(0.62, 0.62, 0.62, 0.5) : "transparent"
        Behavior on color { ColorAnimation { duration: 200 } }
    }

    Item {
        id: bodyHolder
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        onChildrenChanged: page.findScrollSource()
    }

    // Focus handed to the page itself would go back to the field it last
    // held; this empty item takes it instead.
    Item {
        id: focusSink
        objectName: "pageFocusSink"
    }
    // Over everything, so it sees the taps a body (a flickable, a field)
    // takes for itself; a point handler only watches and lets them through.
    Item {
        anchors.fill: parent
        z: 3
        PointHandler {
            id: taps
            onActiveChanged: {
                if (!active)
                    state.releaseFocus(focusSink, taps.point.scenePressPosition, taps.point.scenePosition)
            }
        }
    }

    Connections {
        target: page.scrollSource
        ignoreUnknownSignals: true
        function onContentYChanged() { state.reportScroll(page.scrollSource.contentY - page.scrollSource.originY); }
    }

    function findScrollSource() {
        if (!scrollSource)
            scrollSource = state.findScrollSource(bodyHolder)
    }
    Component.onCompleted: findScrollSource()
}
