import QtQuick
import QtQuick.Controls
import Korvinet

// The home route: the menu and sign-in buttons, the top-bar actions, the
// brand's header, the internet warning, the connect button with its status
// text and the node chooser.
AppPage {
    id: page
    objectName: "homePage"
    property HomePageState pageState
    automaticBackButton: false
    leadingWidth: 112
    readonly property bool sibling: pageState ? pageState.sibling : false
    readonly property color statusColor: sibling ? "black" : "white"

    leading: Component {
        Row {
            spacing: 0
            Item { width: 8; height: 1 }
            ToolButton {
                objectName: "homeMenuButton"
                visible: !page.sibling
                font.family: AppTheme.iconFamily
                font.pixelSize: 24
                text: AppTheme.glyph("menu")
                ToolTip.text: qsTr("Open navigation menu")
                ToolTip.visible: hovered
                onClicked: page.pageState.openMenu()
            }
            ToolButton {
                objectName: "homeSignInButton"
                visible: page.pageState ? page.pageState.signInVisible : false
                font.family: AppTheme.iconFamily
                font.pixelSize: 24
                text: page.pageState ? page.pageState.signInGlyph : ""
                ToolTip.text: page.pageState ? page.pageState.signInTooltip : ""
                ToolTip.visible: hovered
                onClicked: page.pageState.signInTap()
            }
        }
    }
    extraActions: Component {
        Row {
            Repeater {
                model: page.pageState ? page.pageState.homeActions : []
                ToolButton {
                    objectName: "homeAction_" + (modelData.route || "")
                    font.family: AppTheme.iconFamily
                    font.pixelSize: 24
                    text: modelData.glyph || ""
                    palette.buttonText: modelData.color && modelData.color.a > 0 ? modelData.color : AppTheme.textColor
                    onClicked: page.pageState.homeActionTap(modelData)
                    Rectangle {
                        objectName: "homeActionBadge"
                        // Above the glyph, which the button draws after its own children.
                        z: 2
                        visible: (modelData.badge || "") !== ""
                        anchors.top: parent.top
                        anchors.right: parent.right
                        anchors.topMargin: 1
                        anchors.rightMargin: 6
                        width: Math.max(height, badgeText.implicitWidth + 8)
                        height: badgeText.implicitHeight + 8
                        radius: height / 2
                        color: "#E53935"
                        Text {
                            id: badgeText
                            anchors.centerIn: parent
                            text: modelData.badge || ""
                            textFormat: Text.PlainText
                            color: "white"
                            font.pixelSize: 10
                            font.bold: true
                        }
                    }
                }
            }
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: body.implicitHeight
        clip: true

        Column {
            id: body
            width: scroller.width

            // The theme header: the card row of the main brand; the notice bar
            // and the other cards come with their own work.
            Item {
                objectName: "homeHeader"
                width: parent.width
                height: page.sibling ? (searchBarLoader.active ? searchBarLoader.height + 20 : 10)
                                     : noticeBar.height + headerRow.implicitHeight + 20
                // The sibling brand's header: the web search bar.
                Loader {
                    id: searchBarLoader
                    objectName: "homeSearchBar"
                    active: page.sibling && AppTheme.homeHeaderSections.indexOf("searchBar") >= 0
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 32, 420)
                    sourceComponent: WebSearchBar { fullyRounded: false }
                }
                HomeNoticeBar {
                    id: noticeBar
                    objectName: "homeNoticeBar"
                    width: parent.width
                    text: page.pageState && !page.sibling ? page.pageState.noticeBarText : ""
                    onTapped: page.pageState.noticeBarTap()
                }
                Row {
                    id: headerRow
                    visible: !page.sibling
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: noticeBar.height + 10
                    spacing: 10
                    Loader {
                        active: !page.sibling
                        sourceComponent: planCardComponent
                    }
                    Item {
                        objectName: "checkInSlot"
                        width: homeCheckIn.visible ? homeCheckIn.width : 1
                        height: homeCheckIn.visible ? homeCheckIn.height : 1
                        anchors.verticalCenter: parent.verticalCenter
                        CheckInButton { id: homeCheckIn; visible: !page.sibling }
                    }
                    ShareHomeButton {
                        objectName: "shareSlot"
                        visible: !page.sibling
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }

            Row {
                objectName: "homeInternetWarning"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: page.pageState ? page.pageState.showInternetWarning : false
                spacing: 5
                topPadding: 4
                Text {
                    font.family: AppTheme.iconFamily
                    font.pixelSize: 16
                    text: page.pageState ? page.pageState.warningGlyph : ""
                    textFormat: Text.PlainText
                    color: "#FBC02D"
                }
                Label {
                    text: page.pageState ? page.pageState.internetWarningText : ""
                    textFormat: Text.PlainText
                    color: "#FBC02D"
                    font.pixelSize: 12
                    font.bold: true
                }
            }

            Item {
                width: parent.width
                height: connectColumn.implicitHeight
                Column {
                    objectName: "homeSideCards"
                    visible: page.sibling
                    x: 10
                    // Centred on the block, but never down over the node chooser,
                    // which spans the width.
                    y: Math.max(0, Math.min((parent.height - height) / 2,
                                            connectColumn.y + homeNodeChooser.y - 10 - height))
                    spacing: 10
                    Loader {
                        active: page.sibling
                        sourceComponent: planCardComponent
                    }
                    Loader {
                        objectName: "siblingCheckIn"
                        active: page.sibling
                        sourceComponent: Component { CheckInButton {} }
                    }
                    ShareHomeButton {
                        objectName: "siblingShareButton"
                        visible: page.sibling
                    }
                }
                Column {
                    id: connectColumn
                    anchors.horizontalCenter: parent.horizontalCenter
                    topPadding: 10
                    bottomPadding: 5
                    ConnectButton {
                        objectName: "homeConnectButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: page.pageState ? page.pageState.connectLabel : ""
                        enabled: page.pageState ? !page.pageState.busy : false
                        look: page.pageState ? page.pageState.ring : ({})
                        image: page.pageState ? page.pageState.connectionImage : ""
                        fallbackGlyph: page.pageState ? page.pageState.fallbackImageGlyph : ""
                        onClicked: page.pageState.onConnectTap()
                    }
                    Item { width: 1; height: 20 }
                    Label {
                        objectName: "homeStatusText"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: page.pageState ? page.pageState.statusText : ""
                        textFormat: Text.PlainText
                        color: page.statusColor
                        font.pixelSize: 16
                        font.bold: true
                    }
                    Item { width: 1; height: 20 }
                    NodeChooserCard {
                        id: homeNodeChooser
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(page.width - 40, 360)
                    }
                }
            }

            // The content's end scrolls clear of the anchored panel.
            Item {
                objectName: "homeFooterSpacer"
                width: parent.width
                height: page.footerAnchored ? footerPanel.height : 0
            }

            Loader {
                objectName: "homeFooterInline"
                active: page.hasFooterAd && !page.footerAnchored
                width: parent.width
                height: item ? item.implicitHeight : 0
                sourceComponent: Item {
                    implicitHeight: inlineAd.height + 20
                    AdView {
                        id: inlineAd
                        x: 10
                        y: 20
                        width: parent.width - 20
                        pick: page.pageState.footerPick
                        onFinished: page.pageState.pickFooterAd()
                    }
                }
            }
        }
    }

    readonly property bool hasFooterAd: pageState ? pageState.hasFooterAd : false
    readonly property bool footerAnchored: hasFooterAd && pageState.footerAnchored
    readonly property real footerMaxHeight: Window.window ? Math.min(0.15 * Window.window.height, 90) : 90

    // The bottom footer: the anchored ad, clipped to its most.
    Rectangle {
        objectName: "homeFooter"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: footerPanel.height
        color: "#FF000000"
        Loader {
            id: footerPanel
            objectName: "homeFooterPanel"
            active: page.footerAnchored
            width: parent.width
            height: item ? Math.min(item.implicitHeight, page.footerMaxHeight) : 0
            clip: true
            sourceComponent: AdView {
                pick: page.pageState.footerPick
                onFinished: page.pageState.pickFooterAd()
            }
        }
    }

    Component {
        id: planCardComponent
        PlanStatusCard {
            objectName: "planStatusCard"
            cardState: page.pageState ? page.pageState.planCard : null
        }
    }

    Connections {
        target: page.pageState
        function onSnackRequested(message, color, durationMs) {
            const bar = snackComponent.createObject(page, { "message": message, "barColor": color, "duration": durationMs })
            bar.closed.connect(bar.destroy)
            bar.open()
        }
    }
    Component {
        id: snackComponent
        SnackBar { objectName: "homeSnackBar" }
    }

    // The work starts once the page's first frame is drawn.
    readonly property var hostWindow: Window.window
    onHostWindowChanged: if (pageState && hostWindow) pageState.startAfterFrame(hostWindow)
    Component.onCompleted: if (pageState) pageState.startAfterFrame(hostWindow)
}
