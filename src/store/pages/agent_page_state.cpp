/*
 * Keeps the agent form's two fields in step with the user model and the user's typing, and sends
 * them on save. A change of the model calls fillFields, which takes a known agent record at once,
 * or else puts in the account e-mail and asks for the record in the background. The edit methods
 * mark a field as typed, and the late record respects those marks. save() runs one request at a
 * time behind an overlay and reports through reward dialogs.
 */
#include "store/pages/agent_page_state.h"

#include "core/helpers.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "shell/page/loading_overlay.h"
#include "store/pages/reward_dialogs.h"
#include "store/pages/reward_ui.h"
#include "store/pages/store_page_links.h"
#include "store/reward_rules.h"

namespace {
constexpr std::chrono::seconds kAgentCacheAge { 60 };
} // namespace

AgentPageState::AgentPageState(Router *context, AgentArgs args, UserModel *users, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_args(std::move(args))
    , m_users(users)
    , m_withdrawEnabled(isWithdrawFeatureOn())
{
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &AgentPageState::textsChanged);
    if (m_users)
        connect(m_users, &UserModel::changed, this, &AgentPageState::fillFields);
    // A model that is already loaded may not signal again, so the first fill is done by hand.
    fillFields();
}

void AgentPageState::editWallet(const QString &text)
{
    // A view writing back the value it was just given is no edit; without this check it would set
    // the edited mark and block the late record.
    if (text == m_wallet)
        return;
    m_wallet = text;
    m_walletEdited = true;
    Q_EMIT fieldsChanged();
}

void AgentPageState::editEmail(const QString &text)
{
    if (text == m_email)
        return;
    m_email = text;
    m_emailEdited = true;
    Q_EMIT fieldsChanged();
}

void AgentPageState::fillFields()
{
    if (m_fieldsFilled || !m_users)
        return;
    if (const std::optional<AgentInfo> &info = m_users->agentInfo()) {
        m_wallet = info->usdtWalletAddress;
        m_email = info->email;
        m_fieldsFilled = true;
        Q_EMIT fieldsChanged();
        return;
    }
    // Signed out, m_fieldsFilled stays false, so the next change of the model tries again.
    if (!m_users->isSignedIn())
        return;
    m_email = m_users->user()->email.value_or(QString());
    // Set before the load starts, because a model change during it calls fillFields again and
    // would start a second load.
    m_fieldsFilled = true;
    Q_EMIT fieldsChanged();
    QPointer<AgentPageState> self(this);
    // The page may be gone when the record arrives, hence the QPointer; without a record the
    // account e-mail stays.
    spawnGuarded(m_users->loadAgentStatus(kAgentCacheAge, [self](const std::optional<AgentInfo> &info) {
        if (!self || !info)
            return;
        // What the user typed meanwhile stays.
        if (!self->m_walletEdited)
            self->m_wallet = info->usdtWalletAddress;
        if (!self->m_emailEdited)
            self->m_email = info->email;
        Q_EMIT self->fieldsChanged();
    }));
}

void AgentPageState::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    Q_EMIT savingChanged();
}

QString AgentPageState::titleText() const
{
    return translated(QStringLiteral("agent_page_title"));
}

QString AgentPageState::descText() const
{
    return translated(QStringLiteral("agent_desc"));
}

bool AgentPageState::descIsHtml() const
{
    return looksLikeHtml(descText());
}

QString AgentPageState::text(const QString &key) const
{
    return LocaleModel::instance().translate(key, QString());
}

QString AgentPageState::textFirst(const QStringList &keys) const
{
    return LocaleModel::instance().translateFirst(keys, QString());
}

void AgentPageState::save()
{
    if (m_saving || !m_users)
        return;
    setSaving(true);
    QPointer<LoadingOverlay> overlay = new LoadingOverlay(this);
    RewardUi::showOverlay(overlay);
    QPointer<AgentPageState> self(this);
    // Overlay and page are tested separately because either may be destroyed before the request
    // ends.
    auto onDone = [self, overlay] {
        if (overlay)
            overlay->dismiss();
        if (self)
            self->setSaving(false);
    };
    // The result handlers hold no pointer to the page, so their dialogs can appear after it has
    // closed.
    auto onSuccess = [](const std::optional<AgentInfo> &) {
        spawnGuarded(showRewardDialog(
            rewardDialog(RewardDialogKind::Success, translated(QStringLiteral("agent_save_success_title")),
                LocaleModel::instance().translate(QStringLiteral("agent_save_success_msg"), QString()))));
    };
    auto onError = [](std::exception_ptr error) {
        spawnGuarded(showRewardDialog(rewardDialog(RewardDialogKind::Error,
            translatedFirst(
                { QStringLiteral("agent_update_failed_title"), QStringLiteral("agent_apply_failed_title") }),
            rewardErrorText(error))));
    };
    // Sent exactly as typed: a wallet address is not ours to trim.
    spawnGuarded(m_users->updateAgent(m_email, m_wallet, onSuccess, onError, onDone));
}

void AgentPageState::goToShare()
{
    StorePageLinks::openRoute(this, QStringLiteral("sharePoster"), {}, StorePageLinks::Open::Replace);
}

void AgentPageState::goToWithdraw()
{
    // The first test is for a callback being given, the second for it being callable. With one,
    // the opener is told "withdraw" and this page closes; otherwise the share page is pushed with
    // "scrollTo" set.
    if (m_args.onBack && *m_args.onBack) {
        (*m_args.onBack)(QStringLiteral("withdraw"));
        StorePageLinks::closePage(this);
        return;
    }
    StorePageLinks::openRoute(this, QStringLiteral("share"),
        { { QStringLiteral("scrollTo"), QStringLiteral("withdraw") } }, StorePageLinks::Open::Push);
}
