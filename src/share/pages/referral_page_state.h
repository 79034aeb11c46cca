#pragma once

#include "shell/routes/route_args.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <optional>

class AgentApplication;
class RewardsFormState;
class StoreModel;
class UserModel;

// The referral page: the referral QR code and code, the share-poster
// button, the points with the redeem and withdraw forms, the rules, the
// history button and the agent card. It keeps the rewards data current and
// scrolls to any of its sections on request.
class ReferralPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
    Q_PROPERTY(bool withdrawEnabled READ withdrawEnabled CONSTANT)
    Q_PROPERTY(int rewardTabCount READ rewardTabCount CONSTANT)
    Q_PROPERTY(int rewardTab READ rewardTab WRITE setRewardTab NOTIFY changed)
    Q_PROPERTY(int rulesTab READ rulesTab WRITE setRulesTab NOTIFY changed)
    Q_PROPERTY(bool rulesTabsAnimated READ rulesTabsAnimated NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool hasUserId READ hasUserId NOTIFY changed)
    Q_PROPERTY(QString userIdText READ userIdText NOTIFY changed)
    Q_PROPERTY(QString referralLink READ referralLink NOTIFY changed)
    Q_PROPERTY(int pointsBalance READ pointsBalance NOTIFY changed)
    Q_PROPERTY(bool showRulesTabs READ showRulesTabs NOTIFY changed)
    Q_PROPERTY(QVariantMap rules READ rules NOTIFY changed)
    Q_PROPERTY(QString agentStatus READ agentStatus NOTIFY changed)
    Q_PROPERTY(bool highlightAgent READ highlightAgent NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QObject *rewardsForm READ rewardsForm CONSTANT)
    Q_PROPERTY(QString formView READ formView NOTIFY changed)
    Q_PROPERTY(QVariant selectedOption READ selectedOption NOTIFY changed)

public:
    struct Timing
    {
        std::chrono::milliseconds highlight { 1200 };
        std::chrono::milliseconds scroll { 400 };
        std::chrono::milliseconds cacheAge { 60000 };
    };
    static Timing &timing();

    // Needs an AgentApplication in the service registry (throws without one).
    ReferralPageState(ShareArgs args, UserModel *user, StoreModel *store, QObject *parent = nullptr);

    QVariantMap texts() const;
    bool withdrawEnabled() const { return m_withdrawEnabled; }
    int rewardTabCount() const { return m_withdrawEnabled ? 2 : 1; }
    int rewardTab() const { return m_rewardTab; }
    void setRewardTab(int tab);
    int rulesTab() const { return m_rulesTab; }
    void setRulesTab(int tab);
    bool rulesTabsAnimated() const { return m_rulesAnimated; }
    bool signedIn() const { return m_signedIn; }
    const std::optional<QString> &userId() const { return m_userId; }
    bool hasUserId() const { return m_userId.has_value(); }
    QString userIdText() const { return m_userId.value_or(QString()); }
    QString referralLink() const;
    int pointsBalance() const { return m_pointsBalance; }
    bool needsReload() const { return m_needsReload; }
    std::chrono::milliseconds cacheAge() const { return m_cacheAge; }
    bool agentRulesChecked() const { return m_agentRulesChecked; }
    bool showRulesTabs() const;
    QVariantMap rules() const;
    // "active", "pending" or "inactive".
    QString agentStatus() const;
    bool highlightAgent() const { return m_highlightAgent; }
    // The forms' state is the page's one copy of the busy flag, the chosen
    // option, the balance and the sign-in.
    bool busy() const;
    QObject *rewardsForm() const;
    RewardsFormState *form() const { return m_form; }
    UserModel *userModel() const;
    QString formView() const;
    // The chosen option as a map with its "id"; none when nothing is chosen.
    QVariant selectedOption() const;
    // An option by its "id"; one the user is not offered clears the choice.
    void setSelectedOption(const QVariant &option);

    // Runs before the first build and on every change of the models.
    void loadRewards();
    // The card a section scrolls to: "referralCard", "pointsCard",
    // "rulesCard", "agentCard", or "" for a name without a target.
    Q_INVOKABLE static QString sectionTarget(const QString &section);
    Q_INVOKABLE void scrollToSection(const QString &section);
    // The view ended a scroll to the section.
    Q_INVOKABLE void scrollFinished(const QString &section);
    // The scroll offset that puts a card whose top lies cardTop into the
    // scrolled content at the top of the view, as far as the range allows.
    Q_INVOKABLE static qreal scrollOffset(qreal cardTop, qreal contentHeight, qreal viewHeight);
    Q_INVOKABLE void showAgentRules();
    Q_INVOKABLE void pageShown();
    Q_INVOKABLE void openSharePoster();
    Q_INVOKABLE void openHistory();
    Q_INVOKABLE void agentButton();
    Q_INVOKABLE void openAgentPage();
    // Ends the running request: the forms' busy flag and overlay first.
    Q_INVOKABLE void onAgentApplyDone();
    Q_INVOKABLE bool isTablet(const QSizeF &size) const;
    Q_INVOKABLE bool looksLikeHtml(const QString &text) const;

Q_SIGNALS:
    void changed();
    // After the next frame: scroll the view so the target's top meets the
    // top of the visible area, over the scroll duration.
    void scrollRequested(const QString &section, const QString &target, int durationMs);

private:
    void agentRulesCheck();
    void optionCheck();
    QCoro::Task<> runAgentLoad(std::chrono::milliseconds age);
    QCoro::Task<> runOptionsLoad(std::chrono::milliseconds age);
    QString agentBody(bool withDefault) const;

    ShareArgs m_args;
    QPointer<UserModel> m_user;
    QPointer<StoreModel> m_store;
    bool m_withdrawEnabled = false;
    int m_rewardTab = 0;
    int m_rulesTab = 0;
    bool m_rulesAnimated = true;
    bool m_agentRulesChecked = false;
    bool m_highlightAgent = false;
    bool m_needsReload = false;
    bool m_signedIn = false;
    bool m_shown = false;
    int m_pointsBalance = 0;
    std::chrono::milliseconds m_cacheAge;
    std::optional<QString> m_userId = QStringLiteral("0");
    AgentApplication &m_agentApplication;
    RewardsFormState *m_form = nullptr;
    QTimer m_highlightTimer;
};
