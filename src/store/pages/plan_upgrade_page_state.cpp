/*
 * Drives the upgrade of a running order to another plan: it finds the order, picks a target plan
 * and device count, gets the trade-in quote and starts the payment. onDependenciesChanged starts
 * load once a user is signed in; load fetches the orders, then the plans, then the first quote,
 * each step needing the one before. Later choices change m_target and m_devices, and ask for a new
 * quote only when pricing is dynamic. m_loading is the shared lock: while it is set, changes of
 * plan or devices and payments are refused. Coroutines test their guard after each wait, as the
 * page may have closed.
 */
#include "store/pages/plan_upgrade_page_state.h"

#include "account/access_model.h"
#include "account/user_model.h"
#include "api/config_consts.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/traced_exception.h"
#include "shell/page/loading_overlay.h"
#include "store/device_count.h"
#include "store/pages/checkout_reply.h"
#include "store/pages/request_overlay.h"
#include "store/pages/store_page_links.h"
#include "store/pages/store_page_ui.h"
#include "store/plan_card.h"
#include "store/plan_upgrade.h"
#include "store/store_model.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
// At least one decimal place: 10 reads "10.0".
QString decimalWithPoint(double value)
{
    // Up to 15 significant digits, so 12.5 stays "12.5". Text with an exponent is left alone,
    // because ".0" after it would not be a number.
    QString text = QString::number(value, 'g', 15);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}
} // namespace

PlanUpgradePageState::PlanUpgradePageState(
    std::optional<QString> pid, std::optional<qint64> devices, Models models, QObject *parent)
    : QObject(parent)
    , m_models(models)
    , m_requestedPid(std::move(pid))
    , m_requestedDevices(devices)
{
    m_maxExtraDevices = DeviceCount::maxExtraSetting();
    // The setting is in hundredths: "1000" gives a least amount of 10.0. Text that does not read
    // as a number falls back to the same 1000.
    const double cents
        = realOfText(configValue(QStringLiteral("plan_upgrade_min_amount"), QStringLiteral("1000")))
              .value_or(1000);
    m_minAmount = cents / 100.0;
    if (m_models.user)
        connect(m_models.user, &UserModel::changed, this, &PlanUpgradePageState::onDependenciesChanged);
    if (m_models.store)
        connect(m_models.store, &StoreModel::changed, this, &PlanUpgradePageState::changed);
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &PlanUpgradePageState::changed);
}

QString PlanUpgradePageState::token() const
{
    // Comes from the user copied in onDependenciesChanged, so it is empty until that has run with
    // a user.
    return m_user ? m_user->token : QString();
}

bool PlanUpgradePageState::showProgress() const
{
    // Once pricing is dynamic, a new quote no longer brings up the progress display, though
    // m_loading still blocks further changes meanwhile.
    return (m_models.store && m_models.store->isLoading()) || (m_loading && !m_dynamicDiscount);
}

void PlanUpgradePageState::onDependenciesChanged()
{
    m_user = m_models.user ? m_models.user->user() : std::nullopt;
    if (!m_models.user || !m_models.user->isSignedIn()) {
        // Put off to the next turn of the event loop, out of the user model's signal; it is
        // dropped if the page is destroyed before then.
        QTimer::singleShot(0, this, [] { StorePageUi::accountRequired(); });
        Q_EMIT changed();
        return;
    }
    // Later user changes do not load again once an order is known. If a load ended without one,
    // the next change tries again.
    if (!m_currentOrder && !m_loading)
        spawnGuarded(load());
}

QCoro::Task<> PlanUpgradePageState::load()
{
    if (!m_models.access)
        co_return;
    const ResumeGuard self(this);
    m_loading = true;
    Q_EMIT changed();
    // An absent order id is sent as an empty string; the same value later stands in as fromOid
    // when the reply brings no current order.
    const QString oid = m_user && m_user->oid ? *m_user->oid : QString();
    QCoro::Task<QHash<QString, Access>> fetch = m_models.access->fetchOrderAccess(oid, token(), true);
    const QHash<QString, Access> orders = co_await std::move(fetch);
    if (!self)
        co_return;
    if (orders.contains(QStringLiteral("order")))
        m_currentOrder = orders.value(QStringLiteral("order"));
    if (orders.contains(QStringLiteral("upgrade")))
        m_upgradeOrder = orders.value(QStringLiteral("upgrade"));
    // An upgrade already waiting for payment must be settled first, so the pending page takes this
    // one's place. m_loading stays set on this way out, which keeps another user change from
    // starting a second load.
    if (m_upgradeOrder && m_upgradeOrder->state == QLatin1String("paying")) {
        QVariantMap params { { QStringLiteral("oid"), m_upgradeOrder->oid.value_or(QString()) },
            { QStringLiteral("fromOid"), m_currentOrder && m_currentOrder->oid ? *m_currentOrder->oid : oid },
            { QStringLiteral("upgradeOrder"), QVariant::fromValue(*m_upgradeOrder) } };
        if (m_currentOrder)
            params.insert(QStringLiteral("currentOrder"), QVariant::fromValue(*m_currentOrder));
        StorePageLinks::openRoute(
            this, QStringLiteral("paymentPending"), params, StorePageLinks::Open::Replace);
        co_return;
    }
    if (!m_currentOrder || m_currentOrder->state == QLatin1String("disable")) {
        m_upgradeable = false;
        m_loading = false;
        Q_EMIT changed();
        co_return;
    }
    if (m_models.store) {
        QCoro::Task<> plans = m_models.store->loadPlans(QStringLiteral("buy"), token(), kPlansInterval);
        co_await std::move(plans);
        if (!self)
            co_return;
        // VIP plans come first. This order defines the index that the candidate texts, the VIP
        // flags and chooseCandidate share.
        m_candidates = m_models.store->vipPlans + m_models.store->regularPlans;
    }
    const std::optional<QString> currentPid = m_currentOrder->pid;
    // An order from another app, or one whose plan has left the catalogue, cannot be upgraded.
    // Without a store the candidates are empty, which ends here too.
    if (m_currentOrder->app != AppValues::appId()
        || std::none_of(m_candidates.begin(), m_candidates.end(),
            [&](const Plan &plan) { return plan.pid == currentPid; }))
        m_upgradeable = false;
    if (m_upgradeable) {
        if (!m_requestedPid) {
            m_target = targetPlan(currentPid);
        } else {
            const auto found = std::find_if(m_candidates.begin(), m_candidates.end(),
                [&](const Plan &plan) { return plan.pid == m_requestedPid; });
            // A requested plan that is not on offer falls back to the default target. The request
            // is then cleared, so it counts only once.
            m_target = found != m_candidates.end() ? std::optional<Plan>(*found) : targetPlan(currentPid);
            m_requestedPid.reset();
        }
        m_devices = m_target ? planDevices(*m_target) : 0;
        if (m_requestedDevices && m_target) {
            const int own = planDevices(*m_target);
            // The requested count is held to limits set by the plan's own devices and the allowed
            // extras.
            m_devices = DeviceCount::clamp(*m_requestedDevices, own, m_maxExtraDevices);
        }
        m_requestedDevices.reset();
        // Has to be silent: m_loading is already set here, and the ordinary call would return at
        // once without asking for a quote.
        QCoro::Task<> discount = fetchDiscount(true);
        co_await std::move(discount);
        if (!self)
            co_return;
    }
    m_loading = false;
    Q_EMIT changed();
}

std::optional<Plan> PlanUpgradePageState::targetPlan(const std::optional<QString> &currentPid)
{
    return upgradeTargetPlan(m_candidates, currentPid);
}

// Silent leaves m_loading to the caller. Otherwise this method takes the lock itself, gives up if
// it is already held, and releases it once the request is over.
QCoro::Task<> PlanUpgradePageState::fetchDiscount(bool silent)
{
    if (!m_models.access)
        co_return;
    if (!silent) {
        if (m_loading)
            co_return;
        m_loading = true;
        Q_EMIT changed();
    }
    const ResumeGuard self(this);
    const QString oid = m_currentOrder && m_currentOrder->oid ? *m_currentOrder->oid : QString();
    const std::optional<QString> pid = m_target ? m_target->pid : std::nullopt;
    // A reply that comes late still applies: it answers the latest question asked.
    auto onData = [self](const QJsonObject &map) {
        if (!self)
            return;
        self->m_tradeIn = priceFromMap(map.value(QStringLiteral("discount")), QStringLiteral("rmb"));
        self->m_serverPrice = priceFromMap(map.value(QStringLiteral("price")), QStringLiteral("rmb"));
        // The reply's own "dynamic" value decides when there is one; if the key is absent, a price
        // from the server is taken to mean dynamic pricing.
        self->m_dynamicDiscount = map.contains(QStringLiteral("dynamic"))
            ? isTruthy(map.value(QStringLiteral("dynamic")))
            : self->m_serverPrice.has_value();
        Q_EMIT self->changed();
    };
    auto onError = [self](std::exception_ptr) {
        if (!self)
            return;
        // Without a quote the upgrade is withdrawn altogether, rather than offered at a price
        // worked out here.
        self->m_upgradeable = false;
        Q_EMIT self->changed();
    };
    QCoro::Task<> request = m_models.access->fetchDiscount(oid, m_devices, pid, token(), onData, onError);
    co_await std::move(request);
    if (!self || silent)
        co_return;
    m_loading = false;
    Q_EMIT changed();
}

void PlanUpgradePageState::selectPlan(const Plan &plan)
{
    m_requestedPid.reset();
    int count = m_devices;
    // Another plan starts at its own device count, while choosing the same plan again keeps the
    // count. With 5 devices set, re-choosing the plan leaves 5; moving to a plan that comes with 2
    // gives 2.
    if (!m_target || plan.id != m_target->id)
        count = planDevices(plan);
    if (m_requestedDevices) {
        // The count the page was opened with applies only to the first target; after that it is
        // discarded unused.
        if (!m_target) {
            const int own = planDevices(plan);
            count = DeviceCount::clamp(*m_requestedDevices, own, m_maxExtraDevices);
        }
        m_requestedDevices.reset();
    }
    m_target = plan;
    m_devices = count;
    Q_EMIT changed();
}

// Call after the new plan or count is stored, since the request reads both from the members.
// Without dynamic pricing the last reply stands and no request is sent.
void PlanUpgradePageState::afterChange()
{
    if (m_dynamicDiscount)
        spawnGuarded(fetchDiscount());
}

void PlanUpgradePageState::chooseCandidate(int index)
{
    if (m_loading || index < 0 || index >= m_candidates.size())
        return;
    selectPlan(m_candidates.at(index));
    afterChange();
}

bool PlanUpgradePageState::canRemoveDevice() const
{
    return !m_loading && m_target && DeviceCount::canRemove(*m_target, m_devices);
}

bool PlanUpgradePageState::canAddDevice() const
{
    return !m_loading && m_target && DeviceCount::canAdd(*m_target, m_devices, m_maxExtraDevices);
}

void PlanUpgradePageState::addDevice()
{
    // Tested again here, so a tap that arrives after a quote has begun or the limit was reached
    // changes nothing.
    if (!canAddDevice())
        return;
    ++m_devices;
    Q_EMIT changed();
    afterChange();
}

void PlanUpgradePageState::removeDevice()
{
    if (!canRemoveDevice())
        return;
    --m_devices;
    Q_EMIT changed();
    afterChange();
}

double PlanUpgradePageState::total() const
{
    if (!m_target)
        return 0;
    return DeviceCount::total(*m_target, m_devices);
}

// The server's price wins. Without one, a total of 120 and a trade-in of 45 give 75, and a missing
// trade-in counts as 0.
double PlanUpgradePageState::difference() const
{
    if (m_serverPrice)
        return *m_serverPrice;
    return total() - m_tradeIn.value_or(0);
}

bool PlanUpgradePageState::canUpgrade() const
{
    const double value = difference();
    // The least amount itself is enough: with 10.0 as the limit, 10.0 passes and 9.99 does not.
    return m_target && !std::isnan(value) && value >= m_minAmount;
}

QString PlanUpgradePageState::currentName() const
{
    return m_currentOrder ? m_currentOrder->displayName() : QString();
}

QString PlanUpgradePageState::currentDetail() const
{
    if (!m_currentOrder)
        return QString();
    return planDevicesText(m_currentOrder->link) + QStringLiteral(",  ") + planDataText(m_currentOrder->flow);
}

QString PlanUpgradePageState::tradeInText() const
{
    // The trade-in can be known before a target is; a default Plan then stands in for the
    // formatting.
    const QString amount = m_tradeIn ? formatPlanPrice(m_target.value_or(Plan()), *m_tradeIn)
                                     : translated(QStringLiteral("not_applicable"));
    return translated(QStringLiteral("plan_trade_in_amount"), { { QStringLiteral("amount"), amount } });
}

QStringList PlanUpgradePageState::candidateTexts() const
{
    QStringList texts;
    for (const Plan &plan : m_candidates)
        texts << plan.displayName() + QStringLiteral(", ") + planDevicesText(plan.link) + QStringLiteral(", ")
                + planDataText(plan.flow);
    return texts;
}

// One flag per candidate, in the same order as candidateTexts.
QVariantList PlanUpgradePageState::candidateVip() const
{
    QVariantList vip;
    for (const Plan &plan : m_candidates)
        vip << (plan.type == QLatin1String("vip"));
    return vip;
}

// Looks the target up by id, as the list holds copies; -1 means no target or one no longer among
// the candidates.
int PlanUpgradePageState::targetIndex() const
{
    if (!m_target)
        return -1;
    for (qsizetype i = 0; i < m_candidates.size(); ++i) {
        if (m_candidates.at(i).id == m_target->id)
            return int(i);
    }
    return -1;
}

QString PlanUpgradePageState::deviceLabel() const
{
    // Only exactly 1 takes the singular, so 0 reads as plural.
    return translated(
        m_devices == 1 ? QStringLiteral("checkout_device") : QStringLiteral("checkout_device_plural"));
}

QString PlanUpgradePageState::totalText() const
{
    if (!m_target)
        return QString();
    return translated(QStringLiteral("plan_upgrade_total"),
        { { QStringLiteral("amount"), formatPlanPrice(*m_target, total()) } });
}

QString PlanUpgradePageState::differenceText() const
{
    if (!m_target)
        return QString();
    // With a server price its own label is tried first and the difference label is the fallback;
    // the amount is difference() in both cases.
    QStringList keys;
    if (m_serverPrice)
        keys << QStringLiteral("plan_upgrade_price_total");
    keys << QStringLiteral("plan_upgrade_difference");
    return LocaleModel::instance().translateFirst(
        keys, std::nullopt, { { QStringLiteral("amount"), formatPlanPrice(*m_target, difference()) } });
}

QString PlanUpgradePageState::minAmountText() const
{
    // Empty text means there is nothing to warn about. The comparison mirrors canUpgrade, so the
    // message is absent when the amount is just enough.
    if (!m_target || difference() >= m_minAmount)
        return QString();
    return LocaleModel::instance().translate(QStringLiteral("plan_upgrade_min_amount_msg"), QString(),
        { { QStringLiteral("amount"), decimalWithPoint(m_minAmount) } });
}

QVariantMap PlanUpgradePageState::labels() const
{
    LocaleModel &locale = LocaleModel::instance();
    QVariantMap map;
    for (const char *key : { "plan_upgrade_title", "plan_not_upgradeable", "plan_expired_title",
             "plan_current", "plan_trade_in_amount_msg", "plan_new", "upgrade" })
        map.insert(QLatin1String(key), translated(QLatin1String(key)));
    // The message and button keys are fixed for the view, while their wording depends on whether
    // the order has expired.
    map.insert(QStringLiteral("message"),
        translated(
            expired() ? QStringLiteral("plan_expired_msg") : QStringLiteral("plan_not_upgradeable_msg")));
    map.insert(QStringLiteral("button"),
        expired() ? translated(QStringLiteral("plan_expired_button"))
                  : locale.translateFirst({ QStringLiteral("plan_not_upgradeable_button"),
                      QStringLiteral("plan_expired_button") }));
    map.insert(QStringLiteral("checkout_msg"),
        locale.translate(QStringLiteral("plan_upgrade_checkout_msg"), QString()));
    return map;
}

void PlanUpgradePageState::upgradePressed()
{
    spawnGuarded(onUpgradePressed());
}

QCoro::Task<> PlanUpgradePageState::onUpgradePressed()
{
    const ResumeGuard self(this);
    QCoro::Task<std::optional<QString>> pick = StorePageUi::pickMethod();
    const std::optional<QString> method = co_await std::move(pick);
    // No method means nothing was picked, and the payment ends quietly.
    if (!self || !method)
        co_return;
    QCoro::Task<> pay = payWithMethod(*method);
    co_await std::move(pay);
}

// The method is taken by value because the coroutine uses it after suspending, when a caller's
// string might be gone.
QCoro::Task<> PlanUpgradePageState::payWithMethod(QString method)
{
    // Checked here and not only on load, since the user may have signed out while the method was
    // being picked.
    if (!m_models.user || !m_models.user->isSignedIn()) {
        StorePageUi::accountRequired();
        co_return;
    }
    if (m_loading || !m_target || !m_models.store)
        co_return;
    const ResumeGuard self(this);
    // A copy, so the request is built from one plan whatever happens to m_target later.
    const Plan plan = *m_target;
    // A plan without a pid sends an explicit JSON null, so the key is present either way.
    QJsonObject fields { { QStringLiteral("pid"), plan.pid ? QJsonValue(*plan.pid) : QJsonValue() },
        { QStringLiteral("currency"), QJsonValue() },
        { QStringLiteral("link"), DeviceCount::extraText(plan, m_devices) } };
    const std::optional<QString> fromOid = m_currentOrder ? m_currentOrder->oid : std::nullopt;
    if (fromOid)
        fields.insert(QStringLiteral("upgrading_from_oid"), *fromOid);
    RequestOverlay overlay(this);
    // Filled through a reference by the error callback and read after the wait, so the message
    // appears only once the overlay has closed.
    std::optional<QString> failure;
    StoreModel::ErrorCallback onError
        = [&failure](std::exception_ptr error) { failure = TracedException::textOf(error); };
    StoreModel::ReplyCallback onReply
        = [self, overlay = overlay.handle(), fromOid, method](const QJsonObject &reply) {
              // The overlay goes before the reply is handled, so it does not cover the page opened
              // next.
              if (overlay)
                  overlay->dismiss();
              if (self) // an upgrade page closed meanwhile opens no payment page
                  handleCheckoutReply(self, fromOid, method, reply);
          };
    m_loading = true;
    QCoro::Task<> paying = m_models.store->pay(onError, method, fields, onReply, QPointer<QObject>(this));
    m_loading = false;
    co_await std::move(paying);
    if (!self)
        co_return;
    // Closed on every path of the pay, also when it was dropped.
    overlay.close();
    if (self && failure)
        spawnGuarded(showCheckoutFailed(*failure));
}

void PlanUpgradePageState::openStore()
{
    // Replaces this page, so going back from the store does not return to it.
    StorePageLinks::openRoute(this, QStringLiteral("store"), {}, StorePageLinks::Open::Replace);
}
