import QtQuick
import QtQuick.Controls
import Korvinet

// The nodes page: one tab per node type, a notice bar and the country button.
AppPage {
    id: page
    property NodesPageState pageState
    titleText: pageState ? pageState.title : ""

    extraActions: Component {
        ToolButton {
            objectName: "nodesCountryButton"
            visible: page.pageState ? page.pageState.countryButtonShown : false
            contentItem: Glyph { name: "public"; color: AppTheme.primaryColor }
            onClicked: page.pageState.openCountryDialog()
        }
    }

    Column {
        id: header
        anchors.top: parent.top
        width: parent.width

        Rectangle {
            objectName: "nodesNoticeBar"
            visible: page.pageState ? page.pageState.noticeText !== "" : false
            width: parent.width
            height: visible ? 24 : 0
            color: AppTheme.cardColor
            clip: true
            Text {
                id: notice
                anchors.verticalCenter: parent.verticalCenter
                text: page.pageState ? page.pageState.noticeText : ""
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: 12
                color: AppTheme.textColor
                // Scrolls only when it does not fit.
                NumberAnimation on x {
                    running: notice.width > notice.parent.width && notice.visible
                    from: notice.parent.width
                    to: -notice.width
                    duration: Math.max(4000, notice.width * 25)
                    loops: Animation.Infinite
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: page.pageState.openNotice()
            }
        }

        TabBar {
            id: tabs
            objectName: "nodesTabBar"
            width: parent.width
            currentIndex: swipe.currentIndex
            Repeater {
                model: page.pageState ? page.pageState.tabLabels : []
                TabButton {
                    objectName: "nodesTab_" + index
                    required property int index
                    required property string modelData
                    contentItem: Text {
                        text: parent.modelData
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        horizontalAlignment: Text.AlignHCenter
                        font.family: AppTheme.fontFamily
                        color: parent.checked ? AppTheme.primaryColor : AppTheme.textColor
                    }
                    onClicked: {
                        swipe.currentIndex = index
                        page.pageState.tapTab(index)
                    }
                }
            }
        }
    }

    SwipeView {
        id: swipe
        objectName: "nodesSwipe"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        Component.onCompleted: currentIndex = page.pageState ? page.pageState.initialTab : 0
        Repeater {
            model: page.pageState ? page.pageState.tabTypes : []
            NodeSelectList {
                required property string modelData
                type: modelData
            }
        }
    }

    ProgressBar {
        objectName: "nodesLoading"
        anchors.top: header.bottom
        width: parent.width
        height: 2
        indeterminate: true
        visible: page.pageState ? page.pageState.loading : false
    }

    Component.onCompleted: if (pageState) pageState.start()
}
