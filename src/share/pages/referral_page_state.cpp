/*
 * Drives the page where a user shares a referral link, spends points and applies as an agent.
 * loadRewards() is the hub: it runs at construction and on each change of language, user or store,
 * refreshes the page and the form, and starts loads when a reload is due. Those loads end in
 * agentRulesCheck() and optionCheck(), which choose the rules tab and a withdrawal option from
 * what the user model holds. The form owns the selected option and the busy state. Scrolling is an
 * exchange with the view: scrollRequested goes out, scrollFinished() comes back.
 */
#include "share/pages/referral_page_state.h"

#include "account/user_model.h"
#include "api/api_service.h"
#include "core/app_context.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/router.h"
#include "platform/service_registry.h"
#include "share/pages/agent_application.h"
#include "share/poster_config.h"
#include "shell/dialogs/account_required.h"
#include "shell/page/page_tour.h"
#include "shell/routes/open_route.h"
#include "shell/routes/route_callbacks.h"
#include "store/reward_rules.h"
#include "store/rewards_form_state.h"
#include "store/store_model.h"

#include <algorithm>

namespace {
QVariantMap optionMap(const WithdrawalOption &option)
{
    QVariantMap map { { QStringLiteral("id"), option.id }, { QStringLiteral("points"), option.points },
        { QStringLiteral("amount"), option.amount } };
    // The key is left out when there is no currency, so readers have to allow for its absence.
    if (option.currency)
        map.insert(QStringLiteral("currency"), *option.currency);
    return map;
}

// A null value or a map without an id gives an empty string, which offeredOption() treats as no
// selection.
QString optionId(const QVariant &option)
{
    return option.toMap().value(QStringLiteral("id")).toString();
}

// The user's offered option with that id, none when it is not offered.
std::optional<WithdrawalOption> offeredOption(const UserModel *user, const QString &id)
{
    if (!user || id.isEmpty())
        return std::nullopt;
    for (const WithdrawalOption &option : user->withdrawalOptions())
        if (option.id == id)
            return option;
    return std::nullopt;
}
} // namespace

// One changeable set of durations for the whole process. Each page copies the cache age at
// construction and after each round of loads; the scroll and highlight times are read when used.
ReferralPageState::Timing &ReferralPageState::timing()
{
    static Timing value;
    return value;
}

ReferralPageState::ReferralPageState(ShareArgs args, UserModel *user, StoreModel *store, QObject *parent)
    : QObject(parent)
    , m_args(std::move(args))
    , m_user(user)
    , m_store(store)
    , m_cacheAge(timing().cacheAge)
    , m_agentApplication(ServiceRegistry::instance().get<AgentApplication>())
    , m_form(new RewardsFormState(this))
{
    m_withdrawEnabled = isWithdrawFeatureOn();
    // The form's callbacks hold a QPointer, so a call that arrives after the page has gone does
    // nothing.
    QPointer<ReferralPageState> self(this);
    m_form->scrollToSection = [self](const QString &section) {
        if (self)
            self->scrollToSection(section);
    };
    m_form->showAgentRules = [self] {
        if (self)
            self->showAgentRules();
    };
    m_form->onAgentApplyDone = [self] {
        if (self)
            self->onAgentApplyDone();
    };
    m_form->context = rootRouteContext();
    connect(m_form, &RewardsFormState::changed, this, &ReferralPageState::changed);
    m_highlightTimer.setSingleShot(true);
    connect(&m_highlightTimer, &QTimer::timeout, this, [this] {
        m_highlightAgent = false;
        Q_EMIT changed();
    });
    // Language and store changes take the same path as user changes; when no reload is due, they
    // fetch nothing.
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &ReferralPageState::loadRewards);
    if (m_user)
        connect(m_user, &UserModel::changed, this, &ReferralPageState::loadRewards);
    if (m_store)
        connect(m_store, &StoreModel::changed, this, &ReferralPageState::loadRewards);
    loadRewards();
}

UserModel *ReferralPageState::userModel() const
{
    return m_user.data();
}

void ReferralPageState::setRewardTab(int tab)
{
    // Needs at least one tab, since std::clamp requires an upper bound no lower than 0.
    tab = std::clamp(tab, 0, rewardTabCount() - 1);
    if (tab == m_rewardTab)
        return;
    m_rewardTab = tab;
    Q_EMIT changed();
}

void ReferralPageState::setRulesTab(int tab)
{
    tab = std::clamp(tab, 0, 1);
    m_rulesAnimated = true;
    if (tab == m_rulesTab)
        return;
    m_rulesTab = tab;
    Q_EMIT changed();
}

QObject *ReferralPageState::rewardsForm() const
{
    return m_form;
}

bool ReferralPageState::busy() const
{
    return m_form->busy();
}

QVariant ReferralPageState::selectedOption() const
{
    const std::optional<WithdrawalOption> &option = m_form->selectedOption();
    return option ? QVariant(optionMap(*option)) : QVariant();
}

// Only the id is taken from the given map. Points, amount and currency come from the user's own
// list, and an id not offered there clears the selection.
void ReferralPageState::setSelectedOption(const QVariant &option)
{
    m_form->setSelectedOption(offeredOption(m_user.data(), optionId(option)));
}

void ReferralPageState::loadRewards()
{
    // Kept before m_userId is overwritten, because both comparisons below need the previous id.
    const std::optional<QString> oldUserId = m_userId;
    m_signedIn = m_user && m_user->isSignedIn();
    // If the expression yields a temporary, binding it to a const reference keeps it alive to the
    // end of the method.
    const std::optional<User> &user = m_user ? m_user->user() : std::optional<User>();
    if (m_signedIn && user)
        m_userId = user->uid.value_or(QString());
    else
        m_userId.reset();
    m_pointsBalance = user ? int(user->point) : 0;
    m_form->setSignedIn(m_signedIn);
    m_form->setPointsBalance(m_pointsBalance);

    if (!m_needsReload)
        m_needsReload = oldUserId != m_userId;
    // Detects a switch between accounts: "17" to "42" asks for data with a cache age of zero and
    // puts the rules back on the first tab. A first sign-in, a sign-out, or a change from id "0"
    // keeps the usual age.
    if (oldUserId && *oldUserId != QLatin1String("0") && oldUserId != m_userId && m_userId) {
        m_cacheAge = std::chrono::milliseconds(0);
        m_agentRulesChecked = false;
        m_rulesAnimated = false;
        m_rulesTab = 0;
    }
    Q_EMIT changed();
    if (m_needsReload) {
        ApiService &api = m_user && m_user->api() ? *m_user->api() : ApiService::instance();
        // While a relevant request is running, nothing is started. m_needsReload and the zero
        // cache age then survive, and a later notice tries again. The agent request counts only
        // when signed in, because signed-out visitors do not load it.
        const bool plansLoading = api.inFlight().value(QStringLiteral("planspoint"), false);
        const bool agentLoading = m_signedIn && api.inFlight().value(QStringLiteral("agent_status"), false);
        if (!plansLoading && !agentLoading) {
            if (m_signedIn) {
                spawnGuarded(runAgentLoad(m_cacheAge));
                spawnGuarded(runOptionsLoad(m_cacheAge));
            }
            // Point plans are loaded for signed-out visitors too, with an empty token when there
            // is no user.
            if (m_store)
                spawnGuarded(
                    m_store->loadPlans(QStringLiteral("point"), user ? user->token : QString(), m_cacheAge));
            m_needsReload = false;
            // The zero age serves one round of loads only.
            m_cacheAge = timing().cacheAge;
        }
    }
    showPageTour(QStringLiteral("share"));
}

// A failed load is swallowed, and agentRulesCheck() still runs on the status already held. The
// page may be gone after the wait, so the guard is tested both inside the try block and after it,
// where the exception path arrives.
QCoro::Task<> ReferralPageState::runAgentLoad(std::chrono::milliseconds age)
{
    const ResumeGuard self(this);
    if (QPointer<UserModel> user = m_user) {
        try {
            QCoro::Task<> loading = user->loadAgentStatus(age);
            co_await std::move(loading);
            if (!self)
                co_return;
        } catch (...) { }
    }
    if (self)
        self->agentRulesCheck();
}

// Works like runAgentLoad(): after a failure, optionCheck() runs on the options the user model
// already has.
QCoro::Task<> ReferralPageState::runOptionsLoad(std::chrono::milliseconds age)
{
    const ResumeGuard self(this);
    if (QPointer<UserModel> user = m_user) {
        try {
            QCoro::Task<> loading = user->loadWithdrawalOptions(age);
            co_await std::move(loading);
            if (!self)
                co_return;
        } catch (...) { }
    }
    if (self)
        self->optionCheck();
}

// With the default, a missing text reads as empty; without it, the result for a missing key is
// left to translated().
QString ReferralPageState::agentBody(bool withDefault) const
{
    return translated(
        QStringLiteral("rule_agent_body"), withDefault ? std::optional<QString>(QString()) : std::nullopt);
}

// Chooses the tab once per account, so a later load cannot pull the reader off a tab they picked.
// The check counts as done whatever it finds: a status that turns active afterwards does not move
// the tab. A switch of account in loadRewards() arms it again.
void ReferralPageState::agentRulesCheck()
{
    if (m_agentRulesChecked)
        return;
    const QString body = agentBody(false);
    m_agentRulesChecked = true;
    if (agentStatus() == QLatin1String("active") && !body.isEmpty()) {
        m_rulesAnimated = true;
        m_rulesTab = 1;
    }
    Q_EMIT changed();
}

// Keeps the selection while its id is still offered, otherwise takes the first option, or none if
// the list is empty. With "b" selected and only "a" and "c" offered, "a" becomes selected.
void ReferralPageState::optionCheck()
{
    const QList<WithdrawalOption> options = m_user ? m_user->withdrawalOptions() : QList<WithdrawalOption>();
    const std::optional<WithdrawalOption> &selected = m_form->selectedOption();
    if (selected) {
        for (const WithdrawalOption &option : options) {
            if (option.id == selected->id)
                return;
        }
    }
    m_form->setSelectedOption(options.isEmpty() ? std::nullopt : std::optional(options.first()));
}

QString ReferralPageState::referralLink() const
{
    return buildReferralLink(m_userId);
}

bool ReferralPageState::showRulesTabs() const
{
    return !agentBody(true).isEmpty();
}

// "builtIn" is true just when there is no normal body. The referral, share method and point reward
// texts are supplied either way.
QVariantMap ReferralPageState::rules() const
{
    const QString normalBody = translated(QStringLiteral("rule_normal_body"), QString());
    return {
        { QStringLiteral("normalBody"), normalBody },
        { QStringLiteral("normalHeader"), translated(QStringLiteral("rule_normal_header"), QString()) },
        { QStringLiteral("agentBody"), agentBody(true) },
        { QStringLiteral("agentHeader"), translated(QStringLiteral("rule_agent_header"), QString()) },
        { QStringLiteral("builtIn"), normalBody.isEmpty() },
        { QStringLiteral("referralHeader"), translated(QStringLiteral("referral_header")) },
        { QStringLiteral("shareMethodHeader"), translated(QStringLiteral("share_method_header")) },
        { QStringLiteral("shareMethodBody"), translated(QStringLiteral("share_method_body")) },
        { QStringLiteral("pointRewardHeader"), translated(QStringLiteral("point_reward_header")) },
        { QStringLiteral("pointRewardBody"), translated(QStringLiteral("point_reward_body")) },
        { QStringLiteral("footnote"), translated(QStringLiteral("point_reward_footnote")) },
        { QStringLiteral("normalTab"), translated(QStringLiteral("rule_normal_tab")) },
        { QStringLiteral("agentTab"), translated(QStringLiteral("rule_agent_tab")) },
    };
}

// Active is tested before pending, so it wins if both hold, and without a user the answer is
// inactive. The words are also parts of translation keys in texts(), such as
// "agent_pending_title", so changing one changes the keys looked up.
QString ReferralPageState::agentStatus() const
{
    if (m_user && isAgentActive(*m_user))
        return QStringLiteral("active");
    if (m_user && isAgentPending(*m_user))
        return QStringLiteral("pending");
    return QStringLiteral("inactive");
}

// With withdrawals off, the redeem form is used even if the tab index is 1.
QString ReferralPageState::formView() const
{
    // The store's form views, reached by their QML names.
    return m_withdrawEnabled && m_rewardTab == 1 ? QStringLiteral("WithdrawForm")
                                                 : QStringLiteral("RedeemPointsForm");
}

QVariantMap ReferralPageState::texts() const
{
    const QString status = agentStatus();
    // Active and pending share a button label because agentButton() opens the agent page for both.
    const bool known = status != QLatin1String("inactive");
    return {
        { QStringLiteral("title"), translated(QStringLiteral("share_title")) },
        { QStringLiteral("header"), translated(QStringLiteral("share_header")) },
        { QStringLiteral("qrHeader"), translated(QStringLiteral("share_qr_code_header"), QString()) },
        { QStringLiteral("shareCode"), translated(QStringLiteral("share_code")) },
        { QStringLiteral("shareButton"), translated(QStringLiteral("share_button")) },
        { QStringLiteral("balance"), translated(QStringLiteral("balance_point")) },
        { QStringLiteral("redeemTab"), translated(QStringLiteral("redeem_plan_label")) },
        { QStringLiteral("withdrawTab"), translated(QStringLiteral("withdraw_label")) },
        { QStringLiteral("historyButton"), translated(QStringLiteral("history_button")) },
        { QStringLiteral("agentTitle"),
            translated(QStringLiteral("agent_") + status + QStringLiteral("_title")) },
        { QStringLiteral("agentDesc"),
            translated(QStringLiteral("agent_") + status + QStringLiteral("_desc")) },
        { QStringLiteral("agentButton"),
            translated(known ? QStringLiteral("agent_page_btn") : QStringLiteral("become_agent_btn")) },
        { QStringLiteral("agentGlyph"),
            status == QLatin1String("active")        ? QStringLiteral("verified_user")
                : status == QLatin1String("pending") ? QStringLiteral("hourglass_empty")
                                                     : QStringLiteral("person_add") },
    };
}

// Redeem and withdraw are two tabs of one card and share a target. An unknown name gives an empty
// string, which scrollToSection() ignores.
QString ReferralPageState::sectionTarget(const QString &section)
{
    if (section == QLatin1String("referral"))
        return QStringLiteral("referralCard");
    if (section == QLatin1String("redeem") || section == QLatin1String("withdraw"))
        return QStringLiteral("pointsCard");
    if (section == QLatin1String("rules"))
        return QStringLiteral("rulesCard");
    if (section == QLatin1String("agent"))
        return QStringLiteral("agentCard");
    return {};
}

// The tab is switched before the scroll is requested. With withdrawals off, "withdraw" still
// scrolls to the points card but leaves the tab alone.
void ReferralPageState::scrollToSection(const QString &section)
{
    if (section == QLatin1String("withdraw") && m_withdrawEnabled)
        setRewardTab(1);
    else if (section == QLatin1String("redeem"))
        setRewardTab(0);
    const QString target = sectionTarget(section);
    if (target.isEmpty())
        return;
    QPointer<ReferralPageState> self(this);
    // The zero delay puts the request off until control returns to the event loop, so the view has
    // heard of the tab change before it is asked to scroll.
    QTimer::singleShot(0, this, [self, section, target] {
        if (self)
            Q_EMIT self->scrollRequested(section, target, int(timing().scroll.count()));
    });
}

// Stops at the last position that still fills the view: a card at 900 in content of 1200 with a
// view of 800 gives 400. Content shorter than the view gives 0, which also keeps the clamp bounds
// in order.
qreal ReferralPageState::scrollOffset(qreal cardTop, qreal contentHeight, qreal viewHeight)
{
    const qreal last = std::max<qreal>(0, contentHeight - viewHeight);
    return std::clamp<qreal>(cardTop, 0, last);
}

void ReferralPageState::scrollFinished(const QString &section)
{
    if (section != QLatin1String("agent"))
        return;
    m_highlightAgent = true;
    Q_EMIT changed();
    // Starting a running timer restarts it, so a second scroll to the card gives the highlight its
    // full time again.
    m_highlightTimer.start(timing().highlight);
}

// Without an agent text the tab stays as it is, but the page still scrolls to the rules.
void ReferralPageState::showAgentRules()
{
    if (!agentBody(false).isEmpty())
        setRulesTab(1);
    scrollToSection(QStringLiteral("rules"));
}

// Acts on the first showing only, so returning from another page does not repeat the initial
// scroll.
void ReferralPageState::pageShown()
{
    if (m_shown)
        return;
    m_shown = true;
    if (m_args.scrollTo)
        scrollToSection(*m_args.scrollTo);
}

void ReferralPageState::openSharePoster()
{
    OpenRouteOptions options;
    // The uid key is always present; signed out, it holds an invalid QVariant.
    options.params = QVariantMap { { QStringLiteral("uid"), m_userId ? QVariant(*m_userId) : QVariant() },
        { QStringLiteral("referral_link"), referralLink() } };
    openRoute(QStringLiteral("sharePoster"), rootRouteContext(), options);
}

void ReferralPageState::openHistory()
{
    openRoute(QStringLiteral("shareHistory"), rootRouteContext());
}

void ReferralPageState::agentButton()
{
    // Must come before the status test: a signed-out visitor may also read as inactive and would
    // otherwise start an application.
    if (!m_signedIn) {
        spawnGuarded(showAccountRequiredDialog(rootRouteContext()));
        return;
    }
    if (agentStatus() != QLatin1String("inactive")) {
        openAgentPage();
        return;
    }
    m_agentApplication.start(m_form, m_user.data());
}

void ReferralPageState::openAgentPage()
{
    // The agent page can call back after this page has gone, so the callback holds a QPointer. The
    // section it passes is scrolled to here.
    QPointer<ReferralPageState> self(this);
    const RouteTextCallback onBack = [self](const QString &section) {
        if (self)
            self->scrollToSection(section);
    };
    OpenRouteOptions options;
    options.params = QVariantMap { { QStringLiteral("onBack"), QVariant::fromValue(onBack) } };
    openRoute(QStringLiteral("agentPage"), rootRouteContext(), options);
}

void ReferralPageState::onAgentApplyDone()
{
    // The form's finishRequest (which closes the overlay) comes back here
    // once it is no longer busy.
    if (m_form->busy())
        m_form->finishRequest();
}

bool ReferralPageState::isTablet(const QSizeF &size) const
{
    return AppContext::isTabletSize(size);
}

bool ReferralPageState::looksLikeHtml(const QString &value) const
{
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::looksLikeHtml(value);
}
