import QtQuick
import QtQuick.Controls
import Korvinet

// The top-sites directory: the brand's header (search bar, bookmarks), the
// category column beside the selected category's sites, and the switches;
// as a popup also the stay-open switch and the count-down.
AppPage {
    id: page
    property TopSitesPanelState pageState
    titleText: pageState ? pageState.title : ""

    // Logos come through the image cache once the view is attached.
    property bool imagesReady: false
    Component.onCompleted: {
        if (pageState)
            pageState.attachView(page)
        imagesReady = true
    }

    readonly property real columnWidth: Math.max(105, Math.min(categoryColumn.implicitWidth, page.width / 4))

    ProgressBar {
        objectName: "topSitesProgress"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        z: 2
        visible: page.pageState ? page.pageState.loading : false
        indeterminate: true
    }

    Column {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 8
        Loader {
            width: parent.width
            active: page.pageState ? page.pageState.headerSections.indexOf("searchBar") >= 0 : false
            visible: active
            sourceComponent: WebSearchBar {}
        }
        Loader {
            width: parent.width
            active: page.pageState ? page.pageState.headerSections.indexOf("bookmarks") >= 0 : false
            visible: active
            sourceComponent: BookmarksPage { pageState: BookmarksPageState {} }
        }
    }

    Column {
        anchors.centerIn: body
        visible: page.pageState ? page.pageState.empty : false
        spacing: 8
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.pageState ? page.pageState.label("empty_content") : ""
            textFormat: Text.PlainText
            font.family: AppTheme.fontFamily
            color: AppTheme.textColor
        }
        Button {
            objectName: "topSitesRefresh"
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.pageState ? page.pageState.label("refresh") : ""
            onClicked: page.pageState.refresh()
        }
    }

    Item {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.topMargin: 8
        anchors.bottom: footer.top

        Flickable {
            id: categoryScroll
            objectName: "siteCategoryTabs"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: page.columnWidth
            contentHeight: categoryColumn.implicitHeight
            clip: true
            Column {
                id: categoryColumn
                Repeater {
                    model: page.pageState ? page.pageState.categories : []
                    delegate: AbstractButton {
                        id: tab
                        required property var modelData
                        objectName: "siteCategory_" + modelData.id
                        width: page.columnWidth
                        implicitWidth: label.implicitWidth + 18
                        implicitHeight: label.implicitHeight + 20
                        onClicked: page.pageState.selectCategory(modelData.id)
                        contentItem: Text {
                            id: label
                            leftPadding: 8
                            rightPadding: 10
                            text: tab.modelData.label
                            textFormat: Text.PlainText
                            horizontalAlignment: page.pageState ? page.pageState.categoryAlignment : Text.AlignRight
                            verticalAlignment: Text.AlignVCenter
                            font.family: AppTheme.fontFamily
                            font.pixelSize: 12
                            color: tab.modelData.selected ? AppTheme.accentColor : AppTheme.textColor
                        }
                        Rectangle {
                            anchors.right: parent.right
                            width: 2
                            height: parent.height
                            visible: tab.modelData.selected
                            color: AppTheme.accentColor
                        }
                    }
                }
            }
        }

        Flickable {
            id: siteScroll
            objectName: "topSitesList"
            anchors.left: categoryScroll.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            contentHeight: page.pageState && page.pageState.featuredShown ? featured.implicitHeight : rows.implicitHeight
            clip: true

            Flow {
                id: featured
                width: siteScroll.width
                spacing: 8
                visible: page.pageState ? page.pageState.featuredShown : false
                Repeater {
                    model: featured.visible && page.imagesReady ? page.pageState.sites : []
                    delegate: AbstractButton {
                        id: tile
                        required property var modelData
                        readonly property real tileWidth: page.pageState.tileWidth(featured.width)
                        width: tileWidth
                        implicitHeight: tileColumn.implicitHeight
                        onClicked: page.pageState.openSite(modelData.link, modelData.title)
                        contentItem: Column {
                            id: tileColumn
                            spacing: 4
                            Image {
                                width: tile.tileWidth
                                height: 40
                                visible: tile.modelData.logo !== ""
                                source: tile.modelData.logo !== "" ? "image://netimage/" + encodeURIComponent(tile.modelData.logo) : ""
                                fillMode: Image.PreserveAspectFit
                                asynchronous: true
                            }
                            Text {
                                width: tile.tileWidth
                                horizontalAlignment: Text.AlignHCenter
                                text: tile.modelData.title
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.family: AppTheme.fontFamily
                                font.pixelSize: Math.max(1, 0.18 * tile.tileWidth)
                                color: AppTheme.textColor
                            }
                        }
                    }
                }
            }

            Column {
                id: rows
                width: siteScroll.width
                visible: page.pageState ? !page.pageState.featuredShown : false
                Repeater {
                    model: rows.visible && page.imagesReady ? page.pageState.sites : []
                    delegate: AbstractButton {
                        id: row
                        required property var modelData
                        width: rows.width
                        implicitHeight: rowContent.implicitHeight + 13
                        onClicked: page.pageState.openSite(modelData.link, modelData.title)
                        contentItem: Item {
                            Row {
                                id: rowContent
                                y: 6
                                width: parent.width
                                spacing: 8
                                Image {
                                    width: 50
                                    height: 40
                                    visible: row.modelData.logo !== ""
                                    source: row.modelData.logo !== "" ? "image://netimage/" + encodeURIComponent(row.modelData.logo) : ""
                                    fillMode: Image.PreserveAspectFit
                                    asynchronous: true
                                }
                                Column {
                                    width: parent.width - 58
                                    Text {
                                        width: parent.width
                                        text: row.modelData.title
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        font.family: AppTheme.fontFamily
                                        font.pixelSize: 14
                                        font.bold: true
                                        color: AppTheme.textColor
                                    }
                                    HtmlText {
                                        width: parent.width
                                        html: row.modelData.body
                                        font.pixelSize: 12
                                    }
                                }
                            }
                            Rectangle {
                                anchors.bottom: parent.bottom
                                width: parent.width
                                height: 1
                                color: Qt.rgba(AppTheme.textColor.r, AppTheme.textColor.g, AppTheme.textColor.b, 0.12)
                            }
                        }
                    }
                }
            }
        }
    }

    Column {
        id: footer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        Loader {
            objectName: "topSitesBanner"
            width: parent.width
            active: page.pageState ? page.pageState.hasBanner : false
            height: item ? item.implicitHeight : 0
            sourceComponent: AdView {
                width: parent ? parent.width : 0
                pick: page.pageState.bannerPick
                onFinished: page.pageState.pickBanner()
            }
        }
        Row {
            visible: page.pageState ? page.pageState.popup : false
            spacing: 6
            Switch {
                objectName: "topSitesStayOpen"
                checked: page.pageState ? page.pageState.stayOpen : false
                onToggled: page.pageState.setStayOpen(checked)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: page.pageState ? page.pageState.stayOpenLabel : ""
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                color: AppTheme.textColor
                TapHandler { onTapped: page.pageState.setStayOpen(!page.pageState.stayOpen) }
            }
            Text {
                objectName: "topSitesCountdown"
                anchors.verticalCenter: parent.verticalCenter
                visible: page.pageState ? page.pageState.countdownRunning : false
                text: page.pageState ? page.pageState.countdownText : ""
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                color: AppTheme.textColor
                opacity: 0.8
            }
        }
        Row {
            spacing: 6
            Switch {
                objectName: "topSitesShowAgain"
                checked: page.pageState ? !page.pageState.showOnConnect : false
                onToggled: page.pageState.setShowOnConnect(checked)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: page.pageState ? page.pageState.showAgainLabel : ""
                textFormat: Text.PlainText
                font.family: AppTheme.fontFamily
                color: AppTheme.textColor
                TapHandler { onTapped: page.pageState.setShowOnConnect(page.pageState.showOnConnect) }
            }
            Button {
                objectName: "topSitesMore"
                visible: page.pageState ? page.pageState.moreShown : false
                text: page.pageState ? page.pageState.moreLabel : ""
                onClicked: page.pageState.openMore()
            }
        }
    }
}
