import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvinet

// Referral QR code and code, the points with their forms, the rules, the
// history and the agent card; it can scroll to any of its cards.
AppPage {
    id: page
    objectName: "referralPage"
    property ReferralPageState pageState
    readonly property var texts: pageState ? pageState.texts : ({})
    readonly property var rules: pageState ? pageState.rules : ({})
    readonly property bool wide: pageState ? pageState.isTablet(Qt.size(width, height)) : false
    readonly property color accent: RewardStyles.accentColor
    titleText: texts.title || ""
    Component.onCompleted: if (pageState) Qt.callLater(pageState.pageShown)

    component Heading: Label {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.pixelSize: 16
        font.bold: true
        color: page.accent
    }
    component Card: Rectangle {
        Layout.fillWidth: true
        radius: 12
        color: AppTheme.cardColor
        border.color: AppTheme.cardEdgeColor
        default property alias content: inner.data
        implicitHeight: inner.implicitHeight + 24
        ColumnLayout {
            id: inner
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 10
        }
    }
    component RulesText: ColumnLayout {
        property string header
        property string body
        Layout.fillWidth: true
        spacing: 6
        Heading { visible: parent.header !== ""; text: parent.header }
        Loader {
            Layout.fillWidth: true
            sourceComponent: page.pageState && page.pageState.looksLikeHtml(parent.body) ? htmlBody : plainBody
            property string bodyText: parent.body
        }
    }
    Component { id: htmlBody; HtmlText { html: parent ? parent.bodyText : "" } }
    Component {
        id: plainBody
        Label { text: parent ? parent.bodyText : ""; wrapMode: Text.Wrap; color: AppTheme.textColor; textFormat: Text.PlainText }
    }

    Connections {
        target: page.pageState
        function onScrollRequested(section, target, durationMs) {
            const card = page.findCard(target)
            if (!card || !card.visible)
                return
            const top = card.mapToItem(flick.contentItem, 0, 0).y
            scrollAnimation.to = page.pageState.scrollOffset(top, flick.contentHeight, flick.height)
            scrollAnimation.duration = durationMs
            scrollAnimation.section = section
            scrollAnimation.restart()
        }
    }
    function findCard(name) {
        switch (name) {
        case "referralCard": return referralCard
        case "pointsCard": return pointsCard
        case "rulesCard": return rulesCard
        case "agentCard": return agentCard
        }
        return null
    }

    Flickable {
        id: flick
        objectName: "referralFlick"
        anchors.fill: parent
        contentWidth: width
        contentHeight: body.implicitHeight + 40
        clip: true
        ScrollBar.vertical: ScrollBar {}

        NumberAnimation {
            id: scrollAnimation
            property string section
            target: flick
            property: "contentY"
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
            onFinished: page.pageState.scrollFinished(section)
        }

        ColumnLayout {
            id: body
            x: 20
            y: 20
            width: Math.min(flick.width - 40, 640)
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16

            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: page.texts.header || ""
                textFormat: Text.PlainText
                color: AppTheme.textColor
            }

            Card {
                id: referralCard
                objectName: "referralCard"
                ColumnLayout {
                    objectName: "referralQrCard"
                    visible: page.pageState ? page.pageState.hasUserId : false
                    Layout.fillWidth: true
                    spacing: 8
                    Heading { visible: text !== ""; text: page.texts.qrHeader || "" }
                    Rectangle {
                        visible: page.pageState ? page.pageState.referralLink !== "" : false
                        Layout.alignment: Qt.AlignHCenter
                        width: 160; height: 160
                        color: "white"
                        radius: 8
                        QrCodeItem {
                            id: referralQr
                            objectName: "referralQr"
                            anchors.fill: parent
                            anchors.margins: 6
                            visible: !failed
                            text: page.pageState ? page.pageState.referralLink : ""
                        }
                        Text {
                            anchors.fill: parent
                            visible: referralQr.failed
                            wrapMode: Text.WrapAnywhere
                            text: page.pageState ? page.pageState.referralLink : ""
                            textFormat: Text.PlainText
                        }
                    }
                    Heading { text: page.texts.shareCode || "" }
                    Label {
                        objectName: "referralCode"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        font.pixelSize: 28
                        font.bold: true
                        color: AppTheme.textColor
                        text: page.pageState ? page.pageState.userIdText : ""
                        textFormat: Text.PlainText
                    }
                }
                AppButton {
                    objectName: "referralShareButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.fillWidth: !page.wide
                    Layout.preferredWidth: page.wide ? 400 : -1
                    text: page.texts.shareButton || ""
                    onClicked: page.pageState.openSharePoster()
                }
            }

            Card {
                id: pointsCard
                objectName: "pointsCard"
                Heading { text: page.texts.balance || "" }
                Label {
                    objectName: "pointsBalance"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 28
                    font.bold: true
                    color: AppTheme.textColor
                    text: page.pageState ? page.pageState.pointsBalance : 0
                    textFormat: Text.PlainText
                }
                TabBar {
                    objectName: "rewardTabs"
                    Layout.fillWidth: true
                    currentIndex: page.pageState ? page.pageState.rewardTab : 0
                    onCurrentIndexChanged: if (page.pageState) page.pageState.rewardTab = currentIndex
                    Repeater {
                        model: page.pageState ? page.pageState.rewardTabCount : 1
                        TabButton {
                            text: index === 0 ? (page.texts.redeemTab || "") : (page.texts.withdrawTab || "")
                            contentItem: Label {
                                text: parent.text
                                textFormat: Text.PlainText
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                wrapMode: Text.Wrap
                                horizontalAlignment: Text.AlignHCenter
                                color: AppTheme.textColor
                            }
                        }
                    }
                }
                Loader {
                    objectName: "rewardsForm"
                    Layout.fillWidth: true
                    source: page.pageState ? "qrc:/qt/qml/Korvinet/" + page.pageState.formView + ".qml" : ""
                    onLoaded: if (item && item.hasOwnProperty("formState")) item.formState = Qt.binding(function() { return page.pageState ? page.pageState.rewardsForm : null })
                }
            }

            Card {
                id: rulesCard
                objectName: "rulesCard"
                TabBar {
                    objectName: "rulesTabs"
                    visible: page.pageState ? page.pageState.showRulesTabs : false
                    Layout.fillWidth: true
                    currentIndex: page.pageState ? page.pageState.rulesTab : 0
                    onCurrentIndexChanged: if (page.pageState) page.pageState.rulesTab = currentIndex
                    TabButton { text: page.rules.normalTab || "" }
                    TabButton { text: page.rules.agentTab || "" }
                }
                readonly property bool agentShown: page.pageState ? page.pageState.showRulesTabs && page.pageState.rulesTab === 1 : false
                RulesText {
                    objectName: "agentRules"
                    visible: rulesCard.agentShown
                    header: page.rules.agentHeader || ""
                    body: page.rules.agentBody || ""
                }
                RulesText {
                    objectName: "normalRules"
                    visible: !rulesCard.agentShown && !page.rules.builtIn
                    header: page.rules.normalHeader || ""
                    body: page.rules.normalBody || ""
                }
                ColumnLayout {
                    objectName: "builtInRules"
                    visible: !rulesCard.agentShown && page.rules.builtIn === true
                    Layout.fillWidth: true
                    spacing: 6
                    Heading { text: page.rules.referralHeader || "" }
                    Heading { horizontalAlignment: Text.AlignLeft; text: page.rules.shareMethodHeader || "" }
                    Label { Layout.fillWidth: true; wrapMode: Text.Wrap; color: AppTheme.textColor; textFormat: Text.PlainText; text: page.rules.shareMethodBody || "" }
                    Heading { horizontalAlignment: Text.AlignLeft; text: page.rules.pointRewardHeader || "" }
                    Label { Layout.fillWidth: true; wrapMode: Text.Wrap; color: AppTheme.textColor; textFormat: Text.PlainText; text: page.rules.pointRewardBody || "" }
                    Label { Layout.fillWidth: true; visible: text !== ""; wrapMode: Text.Wrap; color: AppTheme.textColor; opacity: 0.8; textFormat: Text.PlainText; text: page.rules.footnote || "" }
                }
            }

            AppButton {
                objectName: "historyButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: !page.wide
                Layout.preferredWidth: page.wide ? 400 : -1
                text: page.texts.historyButton || ""
                onClicked: page.pageState.openHistory()
            }

            Rectangle {
                id: agentCard
                objectName: "agentCard"
                Layout.fillWidth: true
                radius: 12
                readonly property bool active: page.pageState ? page.pageState.agentStatus === "active" : false
                color: page.pageState && page.pageState.highlightAgent
                    ? Qt.rgba(page.accent.r, page.accent.g, page.accent.b, 0.28) : AppTheme.cardColor
                Behavior on color { ColorAnimation { duration: 400 } }
                border.color: AppTheme.cardEdgeColor
                implicitHeight: agentColumn.implicitHeight + 24
                ColumnLayout {
                    id: agentColumn
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 10
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        Rectangle {
                            width: 44; height: 44; radius: 22
                            color: agentCard.active ? Qt.rgba(0.26, 0.63, 0.28, 0.2)
                                : Qt.rgba(RewardStyles.alertColor.r, RewardStyles.alertColor.g, RewardStyles.alertColor.b, 0.2)
                            Glyph {
                                objectName: "agentStatusIcon"
                                anchors.centerIn: parent
                                name: page.texts.agentGlyph || ""
                                color: agentCard.active ? "#43A047" : RewardStyles.alertColor
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            RewardsTitle { objectName: "agentTitle"; Layout.fillWidth: true; text: page.texts.agentTitle || "" }
                            Label { Layout.fillWidth: true; textFormat: Text.PlainText; text: page.texts.agentDesc || ""; color: AppTheme.textColor; wrapMode: Text.Wrap; opacity: 0.8 }
                        }
                    }
                    // An agent (active or pending) goes to the agent page on the
                    // rewards' card box; anyone else applies with the default button.
                    readonly property bool agentOrPending: page.pageState ? page.pageState.agentStatus !== "inactive" : false
                    RewardsCardButton {
                        objectName: "agentPageButton"
                        visible: agentColumn.agentOrPending
                        Layout.alignment: Qt.AlignHCenter
                        Layout.fillWidth: !page.wide
                        Layout.preferredWidth: page.wide ? 400 : -1
                        enabled: page.pageState ? !page.pageState.busy : false
                        text: page.texts.agentButton || ""
                        onClicked: page.pageState.agentButton()
                    }
                    AppButton {
                        objectName: "agentButton"
                        visible: !agentColumn.agentOrPending
                        Layout.alignment: Qt.AlignHCenter
                        Layout.fillWidth: !page.wide
                        Layout.preferredWidth: page.wide ? 400 : -1
                        kind: "primary"
                        enabled: page.pageState ? !page.pageState.busy : false
                        text: page.texts.agentButton || ""
                        onClicked: page.pageState.agentButton()
                    }
                }
            }
        }
    }
}
