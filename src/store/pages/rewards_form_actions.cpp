/*
 * Drives points redeems, withdrawals and agent applications for a rewards form, and supplies the
 * lists and texts its view shows. Redeems and withdrawals pass a refusal check and a run step to
 * confirmRewardAction(), which starts the run step only after a confirmation. The run step marks
 * the form busy and sends the request through the user model; onDone ends the busy state, and the
 * other handlers report the result. Forms, models and this object can go while a dialog or request
 * is open, so what is used later is held weakly and tested.
 */
#include "store/pages/rewards_form_actions.h"

#include "core/helpers.h"
#include "core/locale_model.h"
#include "core/store_credit.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/router.h"
#include "platform/service_registry.h"
#include "shell/dialogs/app_dialog_state.h"
#include "shell/page/loading_overlay.h"
#include "shell/routes/root_models.h"
#include "shell/routes/route_callbacks.h"
#include "store/pages/reward_dialogs.h"
#include "store/pages/reward_ui.h"
#include "store/pages/store_page_links.h"
#include "store/reward_requests.h"
#include "store/reward_rules.h"

namespace {

// Only a count of exactly 1 takes the singular key; 0 and 5 both take the plural.
QString pointsText(qint64 count)
{
    return translated(count == 1 ? QStringLiteral("point_count") : QStringLiteral("point_count_plural"),
        { { QStringLiteral("count"), QString::number(count) } });
}

// False for a plan without prices, for a missing or null points entry and for one that does not
// read as an integer. Labels can then leave the points out instead of showing a cost the plan does
// not have.
bool hasWholePoints(const Plan &plan)
{
    if (!plan.prices)
        return false;
    const QJsonValue entry = plan.prices->value(QStringLiteral("points"));
    return !entry.isUndefined() && !entry.isNull() && integerOfText(jsonText(entry)).has_value();
}

// Shows the form's overlay and marks the form busy until finishRequest.
void beginFormRequest(RewardsFormState *form)
{
    QPointer<LoadingOverlay> overlay = new LoadingOverlay(form);
    RewardUi::showOverlay(overlay);
    // The form keeps this closer until the request is over. The overlay can be deleted earlier, so
    // the closer holds it weakly.
    form->beginRequest([overlay] {
        if (overlay)
            overlay->dismiss();
    });
}

} // namespace

QString planOptionLabel(const Plan &plan)
{
    QString device;
    // A link below 1 leaves the device part empty; 1 takes the singular key, and 3 takes the
    // plural with a count of 3.
    if (plan.link >= 1)
        device = translated(
            plan.link == 1 ? QStringLiteral("plan_device") : QStringLiteral("plan_device_plural"),
            { { QStringLiteral("count"), QString::number(plan.link) } });
    const QString points = hasWholePoints(plan) ? pointsText(pointsCostOf(plan)) : QString();
    // The device count goes in both as worded text and as a bare number, so a translation may use
    // either.
    return translated(QStringLiteral("plan_select_option"),
        { { QStringLiteral("name"), plan.displayName() }, { QStringLiteral("device"), device },
            { QStringLiteral("count"), QString::number(plan.link) }, { QStringLiteral("points"), points } });
}

QString withdrawOptionLabel(const WithdrawalOption &option)
{
    // As in the plan label, the points are passed worded and bare. An option without a currency is
    // formatted as "rmb".
    return translated(QStringLiteral("withdraw_select_option"),
        { { QStringLiteral("points"), pointsText(option.points) },
            { QStringLiteral("count"), QString::number(option.points) },
            { QStringLiteral("amount"),
                formatCurrency(double(option.amount), option.currency.value_or(QStringLiteral("rmb"))) } });
}

// Gives known refusal reasons their own text, and some of them a button that leads to the remedy.
// Any other message is shown as it came, under the withdrawal-failed title.
QCoro::Task<> showRewardsError(RewardsFormState *formIn, QString message)
{
    QPointer<RewardsFormState> form(formIn);
    RewardDialogKind kind = RewardDialogKind::Error;
    QString title = translated(QStringLiteral("withdraw_failed"));
    QString text = message;
    QString actionKey;
    std::function<void()> action;
    if (message == RewardReason::notActiveAgent) {
        text = translated(QStringLiteral("not_active_agent_msg"));
        actionKey = QStringLiteral("become_agent_btn");
        // Runs after the dialog has closed, when the form may be gone or may have no scroll
        // handler set, so both are tested.
        action = [form] {
            if (form && form->scrollToSection)
                form->scrollToSection(QStringLiteral("agent"));
        };
    } else if (message == RewardReason::notEnoughScore) {
        // The only reason shown as a warning. It has no action, so the dialog keeps its plain
        // dismissal.
        kind = RewardDialogKind::Warning;
        title = translated(QStringLiteral("point_insufficient_title"));
        text = translatedFirst(
            { QStringLiteral("withdraw_point_insufficient_msg"), QStringLiteral("point_insufficient_msg") });
    } else if (message == RewardReason::invalidWithdrawalInfo) {
        text = translated(QStringLiteral("invalid_withdrawal_info_msg"));
        actionKey = QStringLiteral("agent_page_btn");
        action = [form] {
            // Stored as a RouteTextCallback first, because a QVariant remembers the exact type:
            // wrapping the lambda directly would give the agent page a type it could not read back
            // as this one.
            RouteTextCallback back = [form](const QString &section) {
                if (form && form->scrollToSection)
                    form->scrollToSection(section);
            };
            StorePageLinks::openRoute(form ? form->context.data() : nullptr, QStringLiteral("agentPage"),
                { { QStringLiteral("onBack"), QVariant::fromValue(back) } }, StorePageLinks::Open::Push);
        };
    } else if (message == RewardReason::notQualified) {
        text = translated(QStringLiteral("not_qualified_msg"));
        actionKey = QStringLiteral("view_rules_btn");
        action = [form] {
            if (form && form->showAgentRules)
                form->showAgentRules();
        };
    }
    PopupDialogState *state = rewardDialog(kind, title, text);
    // The dismiss button now carries the action, so the close icon is added as the way out without
    // it.
    if (action) {
        state->setCloseButton(true);
        state->setDismissLabel(translated(actionKey));
    }
    QCoro::Task<QVariant> shown = showRewardDialog(state);
    const QVariant result = co_await std::move(shown);
    // The dismiss button (true) runs the action; the close icon does not.
    if (action && result.metaType() == QMetaType::fromType<bool>() && result.toBool())
        action();
}

// Steps run in a fixed order: ad, sign-in, precheck, confirmation, run. The precheck returns a
// refusal reason, or nullopt to go on. Arguments are taken by value because the coroutine outlives
// the call that started it.
QCoro::Task<> confirmRewardAction(RewardsFormState *formIn, QString placement, QString content,
    std::function<void()> run, QStringList titleKeys, std::function<std::optional<QString>()> precheck)
{
    QPointer<RewardsFormState> form(formIn);
    // The ad may cover the dialogs that follow: it is not waited for.
    RewardUi::showAd(placement);
    if (!form)
        co_return;
    // The prompt ends this attempt: after signing in, the user has to start the action again.
    if (!form->signedIn()) {
        RewardUi::requireAccount(qobject_cast<Router *>(form->context.data()), false);
        co_return;
    }
    if (precheck) {
        // A refusal found here spares the user a confirmation that could not succeed, and nothing
        // is sent.
        if (const std::optional<QString> refusal = precheck()) {
            QCoro::Task<> error = showRewardsError(form, *refusal);
            co_await std::move(error);
            co_return;
        }
    }
    auto *dialog = new AppDialogState;
    dialog->setTitle(translatedFirst(titleKeys));
    dialog->setContentTexts({ content });
    QString view = QStringLiteral("AppDialog");
    QCoro::Task<QVariant> shown = RewardUi::showDialog(std::move(view), dialog);
    const QVariant result = co_await std::move(shown);
    // The type is tested before the value because toBool() also converts other types, for example
    // the string "true". Only a real boolean true confirms.
    if (result.metaType() == QMetaType::fromType<bool>() && result.toBool() && run)
        run();
}

RewardsFormActions::RewardsFormActions(QObject *parent)
    : QObject(parent)
{
    // The label and text getters translate on each read, so a new language only needs the signal.
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &RewardsFormActions::changed);
}

void RewardsFormActions::setForm(RewardsFormState *form)
{
    if (form == m_form)
        return;
    // The form is assigned before watch() runs, as watch() connects to whatever the member holds
    // then.
    m_form = form;
    watch();
    Q_EMIT changed();
}

// Null is allowed for either model: users() and store() then use the root models.
void RewardsFormActions::setModels(UserModel *users, StoreModel *store)
{
    m_users = users;
    m_store = store;
    watch();
    Q_EMIT changed();
}

// Old connections are dropped before new ones are made. Otherwise a replaced form would keep
// signalling here, and a model that was set twice would signal twice per change. Call it after
// each change of the form or the models.
void RewardsFormActions::watch()
{
    for (const QMetaObject::Connection &connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    if (m_form)
        m_connections << connect(m_form, &RewardsFormState::changed, this, &RewardsFormActions::changed);
    if (UserModel *u = users())
        m_connections << connect(u, &UserModel::changed, this, &RewardsFormActions::changed);
    if (StoreModel *s = store())
        m_connections << connect(s, &StoreModel::changed, this, &RewardsFormActions::changed);
}

// The root model also steps in when a model set earlier has been destroyed, since the QPointer is
// then null. The result can still be null.
UserModel *RewardsFormActions::users() const
{
    return m_users ? m_users.data() : rootModels().user.data();
}

StoreModel *RewardsFormActions::store() const
{
    return m_store ? m_store.data() : rootModels().store.data();
}

// Without a store the list is empty, so callers need no null test of their own.
QList<Plan> RewardsFormActions::pointPlans() const
{
    StoreModel *s = store();
    return s ? s->pointPlans : QList<Plan>();
}

// Keeps the order of pointPlans(), so a row in the view is the index that selectPlan() expects.
QStringList RewardsFormActions::planLabels() const
{
    QStringList labels;
    for (const Plan &plan : pointPlans())
        labels << planOptionLabel(plan);
    return labels;
}

int RewardsFormActions::selectedPlanIndex() const
{
    if (!m_form)
        return -1;
    const QList<Plan> plans = pointPlans();
    // The first plan is taken while the form is built, without a rebuild.
    if (!m_form->selectedPlan() && !plans.isEmpty())
        m_form->presetSelectedPlan(plans.first());
    if (!m_form->selectedPlan())
        return -1;
    // Plans are compared by value, so a selected plan that is no longer in the list gives -1, the
    // same as no selection.
    return int(plans.indexOf(*m_form->selectedPlan()));
}

// Keeps the order of withdrawalOptions(), which selectOption() indexes. Without a user model the
// list is empty.
QStringList RewardsFormActions::optionLabels() const
{
    QStringList labels;
    if (UserModel *u = users())
        for (const WithdrawalOption &option : u->withdrawalOptions())
            labels << withdrawOptionLabel(option);
    return labels;
}

// Unlike selectedPlanIndex(), this never picks a first entry: it stays -1 until the form has an
// option.
int RewardsFormActions::selectedOptionIndex() const
{
    UserModel *u = users();
    if (!m_form || !u || !m_form->selectedOption())
        return -1;
    return int(u->withdrawalOptions().indexOf(*m_form->selectedOption()));
}

// A missing user, missing agent data and an empty address all end in the same "not applicable"
// text.
QString RewardsFormActions::walletText() const
{
    UserModel *u = users();
    if (u && u->agentInfo() && !u->agentInfo()->usdtWalletAddress.isEmpty())
        return u->agentInfo()->usdtWalletAddress;
    return translated(QStringLiteral("not_applicable"));
}

QString RewardsFormActions::noticeText() const
{
    return LocaleModel::instance().translate(QStringLiteral("withdraw_notice"), QString());
}

// The map uses the translation keys as its own keys, so the view reads a text by the name it has
// in the translations. A new text only needs its key in one of the lists.
QVariantMap RewardsFormActions::texts() const
{
    QVariantMap out;
    for (const char *key : { "plan_select_label", "redeem_pass", "send_to_friend", "usdt_wallet_addr",
             "withdraw_select_label", "withdraw_submit" })
        out.insert(QLatin1String(key), translated(QLatin1String(key)));
    for (const char *key : { "placeholder_plan_select", "placeholder_withdraw_select" })
        out.insert(QLatin1String(key), LocaleModel::instance().translate(QLatin1String(key), QString()));
    return out;
}

// The index comes from the view, so -1 or a row past the end is ignored. The list is read once, so
// the bound and the access see the same plans.
void RewardsFormActions::selectPlan(int index)
{
    const QList<Plan> plans = pointPlans();
    if (m_form && index >= 0 && index < plans.size())
        m_form->setSelectedPlan(plans.at(index));
}

void RewardsFormActions::selectOption(int index)
{
    UserModel *u = users();
    // An index outside the options, such as -1 for an empty choice, leaves the selection as it is.
    if (m_form && u && index >= 0 && index < u->withdrawalOptions().size())
        m_form->setSelectedOption(u->withdrawalOptions().at(index));
}

void RewardsFormActions::confirmPointsRedeem(const QString &method)
{
    if (!m_form)
        return;
    // Copied now, so the text, the cost and the pid sent later belong to the plan the user was
    // asked about, even if the selection changes while the dialog is open.
    const std::optional<Plan> plan = m_form->selectedPlan();
    const qint64 cost = plan ? pointsCostOf(*plan) : 0;
    // The method forms the first key and the general key follows: for a method "x" these are
    // redeem_x_confirmation_title, then redeem_confirmation_title. The message keys follow the
    // same pattern.
    const QStringList titleKeys { QStringLiteral("redeem_") + method + QStringLiteral("_confirmation_title"),
        QStringLiteral("redeem_confirmation_title") };
    const QString content = LocaleModel::instance().translateFirst(
        { QStringLiteral("redeem_") + method + QStringLiteral("_confirmation_msg"),
            QStringLiteral("redeem_confirmation_msg") },
        QString(),
        { { QStringLiteral("points"), QString::number(cost) },
            { QStringLiteral("plan"), plan ? plan->displayName() : QString() },
            { QStringLiteral("devices"), QString::number(plan ? plan->link : 0) } });
    QPointer<RewardsFormState> form(m_form);
    // The cost is fixed at the press, while the balance is read when the check runs. With a cost
    // of 100, a balance of 80 is refused and one of exactly 100 passes.
    auto precheck = [form, cost]() -> std::optional<QString> {
        if (form && form->pointsBalance() < cost)
            return RewardReason::notEnoughScore;
        return std::nullopt;
    };
    QPointer<RewardsFormActions> self(this);
    const QString pid = plan && plan->pid ? *plan->pid : QString();
    // Runs only after the confirmation, when this object may be gone, so it is tested before the
    // request starts.
    auto run = [self, pid, method] {
        if (self)
            spawnGuarded(self->startPointsRedeem(pid, method));
    };
    spawnGuarded(
        confirmRewardAction(m_form, QStringLiteral("redeem_point"), content, run, titleKeys, precheck));
}

void RewardsFormActions::submitWithdrawal()
{
    if (!m_form)
        return;
    QPointer<RewardsFormState> form(m_form);
    QPointer<UserModel> usersModel(users());
    // The first failing test decides the message: agent status, then points, then wallet. An
    // inactive agent who also lacks points is told about the agent status only.
    auto precheck = [form, usersModel]() -> std::optional<QString> {
        if (!usersModel || !isAgentActive(*usersModel))
            return RewardReason::notActiveAgent;
        const std::optional<WithdrawalOption> option = form ? form->selectedOption() : std::nullopt;
        if (form && option && form->pointsBalance() < option->points)
            return RewardReason::notEnoughScore;
        // Trimmed, so an address made only of blanks counts as missing.
        if (!usersModel->agentInfo() || usersModel->agentInfo()->usdtWalletAddress.trimmed().isEmpty())
            return RewardReason::invalidWithdrawalInfo;
        return std::nullopt;
    };
    QPointer<RewardsFormActions> self(this);
    // Taken before the dialog opens, so the request carries the option that was selected at the
    // press.
    const QString optionId = m_form->selectedOption() ? m_form->selectedOption()->id : QString();
    auto run = [self, optionId] {
        if (self)
            spawnGuarded(self->startUsdtWithdrawal(optionId));
    };
    spawnGuarded(confirmRewardAction(m_form, QStringLiteral("withdraw"),
        LocaleModel::instance().translate(QStringLiteral("withdraw_confirmation_msg"), QString()), run,
        { QStringLiteral("withdraw_confirmation_title") }, precheck));
}

QCoro::Task<> RewardsFormActions::startPointsRedeem(QString pid, QString method)
{
    UserModel *u = users();
    // Tested again here because time has passed since the press: two confirmations could have been
    // opened before either request began, and the second ends here.
    if (!m_form || m_form->busy() || !u)
        co_return;
    const ResumeGuard self(this);
    QPointer<RewardsFormState> form(m_form);
    beginFormRequest(m_form);
    // Taken before the request, since the selection may change during it. It is passed on to name
    // the plan on the card that comes back.
    const QJsonValue planName = m_form->selectedPlan() ? m_form->selectedPlan()->name : QJsonValue();
    // Needs only the form, so the busy state and the overlay end even when this object has gone.
    auto onDone = [form] {
        if (form)
            form->finishRequest();
    };
    auto onSuccess = [self, method, planName](const QJsonObject &data) {
        if (self)
            spawnGuarded(self->showRedeemSuccess(data, method, planName));
    };
    // The guard is copied into the handler, so a failure that arrives after this object is
    // destroyed opens no dialog.
    auto onError = [self](std::exception_ptr error) {
        if (self)
            spawnGuarded(self->showRedeemFailure(error));
    };
    QCoro::Task<> redeem = u->redeemPoints(pid, method, onSuccess, onError, onDone);
    co_await std::move(redeem);
}

QCoro::Task<> RewardsFormActions::showRedeemSuccess(QJsonObject data, QString method, QJsonValue planName)
{
    std::optional<StoreCredit> card;
    const QJsonValue cardValue = data.value(QStringLiteral("card"));
    if (cardValue.isObject()) {
        // The plan name goes in first and the reply's entries are inserted over it. A card with
        // its own plan_name keeps that one, and a card without it gets the name from the form.
        QJsonObject map { { QStringLiteral("plan_name"), planName } };
        const QJsonObject entries = cardValue.toObject();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            map.insert(it.key(), it.value());
        card = StoreCredit::fromJson(map);
    }
    // The reply's cardno comes first, and the number on the card is used only when that is empty.
    // Both may be missing, and the dialog is shown even so.
    QString number = jsonText(data.value(QStringLiteral("cardno")));
    if (number.isEmpty() && card)
        number = card->number;
    const QString actionLabel = LocaleModel::instance().translateFirst(
        { QStringLiteral("redeem_") + method + QStringLiteral("_success_action_btn"),
            QStringLiteral("redeem_success_action_btn") },
        QString());
    PopupDialogState *state = rewardDialog(RewardDialogKind::Success,
        translatedFirst({ QStringLiteral("redeem_") + method + QStringLiteral("_success"),
            QStringLiteral("redeem_success") }),
        LocaleModel::instance().translateFirst(
            { QStringLiteral("redeem_") + method + QStringLiteral("_success_msg"),
                QStringLiteral("redeem_success_msg") },
            QString(), { { QStringLiteral("code"), number } }));
    // The action button opens the gift code page, which needs a number. Without one, the dialog
    // keeps its plain dismissal.
    if (!number.isEmpty()) {
        state->setCloseButton(true);
        if (!actionLabel.isEmpty())
            state->setDismissLabel(actionLabel);
    }
    // Taken before the wait, because m_form is read after it.
    const ResumeGuard self(this);
    QCoro::Task<QVariant> shown = showRewardDialog(state);
    const QVariant result = co_await std::move(shown);
    if (!self)
        co_return;
    // Only the dismiss button of a dialog that has a number leads on; the close icon ends here.
    if (number.isEmpty() || result.metaType() != QMetaType::fromType<bool>() || !result.toBool())
        co_return;
    // The number is always passed, the parsed card only when the reply held a card object that
    // could be read.
    QVariantMap params { { QStringLiteral("card_no"), number } };
    if (card)
        params.insert(QStringLiteral("card"), QVariant::fromValue(*card));
    StorePageLinks::openRoute(self && self->m_form ? self->m_form->context.data() : nullptr,
        QStringLiteral("giftCode"), params, StorePageLinks::Open::Push);
}

// Only a lack of points has its own wording and the warning look. Other messages are shown as
// received under the redeem-failed title.
QCoro::Task<> RewardsFormActions::showRedeemFailure(std::exception_ptr error)
{
    const ResumeGuard self(this);
    const QString message = rewardErrorText(error);
    PopupDialogState *state = message == RewardReason::notEnoughScore
        ? rewardDialog(RewardDialogKind::Warning, translated(QStringLiteral("point_insufficient_title")),
            translatedFirst({ QStringLiteral("redeem_point_insufficient_msg"),
                QStringLiteral("point_insufficient_msg") }))
        : rewardDialog(RewardDialogKind::Error, translated(QStringLiteral("redeem_failed")), message);
    QCoro::Task<QVariant> shown = showRewardDialog(state);
    co_await std::move(shown);
}

QCoro::Task<> RewardsFormActions::startUsdtWithdrawal(QString optionId)
{
    const ResumeGuard self(this);
    UserModel *u = users();
    // The same late test as in startPointsRedeem(): a form that became busy while the confirmation
    // was open sends nothing more.
    if (!m_form || m_form->busy() || !u)
        co_return;
    QPointer<RewardsFormState> form(m_form);
    beginFormRequest(m_form);
    auto onDone = [form] {
        if (form)
            form->finishRequest();
    };
    // Captures nothing, so the success is reported even when the page has been closed during the
    // request.
    auto onSuccess = [](const QJsonObject &) {
        spawnGuarded(showRewardDialog(
            rewardDialog(RewardDialogKind::Success, translated(QStringLiteral("withdraw_success_title")),
                translated(QStringLiteral("withdraw_success_msg")))));
    };
    // Uses the same mapping as the check before the request, so a refusal that only the reply
    // reveals gets the same text and button.
    auto onError
        = [form](std::exception_ptr error) { spawnGuarded(showRewardsError(form, rewardErrorText(error))); };
    QCoro::Task<> withdraw = u->withdrawUsdt(optionId, onSuccess, onError, onDone);
    co_await std::move(withdraw);
}

// Sends the application without a confirmation step. It is a free function, so its handlers depend
// only on the form, which they hold weakly.
QCoro::Task<> startAgentApplication(RewardsFormState *formIn, UserModel *users)
{
    QPointer<RewardsFormState> form(formIn);
    // Missing, the success would go unheard: fail before asking.
    ServiceRegistry::instance().get<RewardSnackBar>();
    if (!form || form->busy() || !users)
        co_return;
    beginFormRequest(form);
    // Set apart from the result handlers, so the busy state ends in one place for both outcomes.
    auto onDone = [form] {
        if (form)
            form->finishRequest();
    };
    auto onSuccess = [form](const std::optional<AgentInfo> &) {
        // find() rather than get(): the application has already succeeded, so a snack bar that is
        // gone by now only costs the notice, and the agent page still opens.
        if (RewardSnackBar *snackBar = ServiceRegistry::instance().find<RewardSnackBar>())
            snackBar->show(translated(QStringLiteral("agent_apply_success")));
        // Lets the agent page name a section to scroll to on the way back; it does nothing once
        // the form is gone.
        RouteTextCallback back = [form](const QString &section) {
            if (form && form->scrollToSection)
                form->scrollToSection(section);
        };
        StorePageLinks::openRoute(form ? form->context.data() : nullptr, QStringLiteral("agentPage"),
            { { QStringLiteral("onBack"), QVariant::fromValue(back) } }, StorePageLinks::Open::Push);
    };
    // Needs no form, so the failure is shown even after the page is closed. Two reasons get their
    // own text, and any other message is shown as received. Unlike showRewardsError(), these
    // dialogs offer no follow-up action.
    auto onError = [](std::exception_ptr error) {
        const QString message = rewardErrorText(error);
        PopupDialogState *state = nullptr;
        if (message == RewardReason::notEnoughScore)
            state = rewardDialog(RewardDialogKind::Warning,
                translated(QStringLiteral("point_insufficient_title")),
                translatedFirst({ QStringLiteral("agent_point_insufficient_msg"),
                    QStringLiteral("point_insufficient_msg") }));
        else if (message == RewardReason::invalidWithdrawalInfo)
            state = rewardDialog(RewardDialogKind::Error,
                translated(QStringLiteral("agent_apply_failed_title")),
                translated(QStringLiteral("invalid_withdrawal_info_msg")));
        else
            state = rewardDialog(
                RewardDialogKind::Error, translated(QStringLiteral("agent_apply_failed_title")), message);
        spawnGuarded(showRewardDialog(state));
    };
    QCoro::Task<> apply = users->applyForAgent(onSuccess, onError, onDone);
    co_await std::move(apply);
}
