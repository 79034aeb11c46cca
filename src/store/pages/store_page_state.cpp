/*
 * Runs the store page: it loads the plans, keeps the selected plan, device count and coupon, and
 * takes a purchase to the payment step. start() launches two independent tasks, one for the
 * configuration, the popup and a pending coupon, the other for the plans. The two plan lists call
 * back into selectPlan, and state changes are announced through changed(). Payment and coupon
 * check share m_busy, so one of them runs at a time. Tasks that wait hold a guard and test it
 * after resuming, since the page may be gone by then.
 */
#include "store/pages/store_page_state.h"

#include "account/access_model.h"
#include "account/user_model.h"
#include "api/config_consts.h"
#include "api/remote_config.h"
#include "core/analytics_service.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/traced_exception.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/page/loading_overlay.h"
#include "shell/page/page_tour.h"
#include "shell/theme/brand_theme.h"
#include "store/device_count.h"
#include "store/pages/checkout_reply.h"
#include "store/pages/plan_list_state.h"
#include "store/pages/request_overlay.h"
#include "store/pages/store_page_links.h"
#include "store/pages/store_page_ui.h"
#include "store/store_model.h"

#include <QJsonArray>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
constexpr std::chrono::seconds kPlansInterval { 10 };
const QString kPopupCountKey = QStringLiteral("planDiffPopupCount");
// What a checkout and a coupon check both send: the plan, the devices
// beyond its own and the coupons.
QJsonObject checkoutFields(const Plan &plan, int deviceCount, const QStringList &codes)
{
    // Missing values are sent as JSON null rather than left out: pid when the plan has none,
    // currency in every request.
    return { { QStringLiteral("pid"), plan.pid ? QJsonValue(*plan.pid) : QJsonValue() },
        { QStringLiteral("currency"), QJsonValue() },
        { QStringLiteral("link"), DeviceCount::extraText(plan, deviceCount) },
        { QStringLiteral("coupons"), QJsonArray::fromStringList(codes) } };
}
} // namespace

// Only the type "vip" opens the second tab; any other type opens the first. The requested id, pid
// and device count wait here until selectPlan uses them up.
StorePageState::StorePageState(StoreArgs args, Models models, QObject *parent)
    : QObject(parent)
    , m_models(models)
    , m_tab(args.type == QLatin1String("vip") ? 1 : 0)
    , m_pendingPlanId(args.id)
    , m_pendingPid(args.pid)
    , m_requestedDevices(args.devices)
    , m_coupon(new CouponState(args.coupon, this))
    , m_analytics(models.analytics)
{
    m_maxExtraDevices = DeviceCount::maxExtraSetting();
    if (m_models.prefs)
        m_planDiffPopupCount = int(m_models.prefs->getInt(kPopupCountKey).value_or(0));
    if (m_models.user)
        m_userKind = m_models.user->userKind();

    // Each list gets its own set of callbacks, through which it reads the page's selection and
    // pending ids and reports a choice. They capture the page itself, which owns the lists as
    // their parent.
    const auto owner = [this] {
        PlanListState::Owner o;
        o.selected = [this] { return m_selected; };
        o.onSelect = [this](const std::optional<Plan> &plan) { selectPlan(plan); };
        o.id = [this] { return m_pendingPlanId; };
        o.pid = [this] { return m_pendingPid; };
        o.moveTab = [this](int tab) {
            if (m_tab == tab)
                return;
            m_tab = tab;
            rebuildLists();
            Q_EMIT changed();
        };
        return o;
    };
    m_regular = new PlanListState(QStringLiteral("regular"), m_models.store, m_models.user, owner(), this);
    m_vip = new PlanListState(QStringLiteral("vip"), m_models.store, m_models.user, owner(), this);
    m_regular->setActive(m_tab == 0);
    m_vip->setActive(m_tab == 1);

    if (m_models.store)
        connect(m_models.store, &StoreModel::changed, this, &StorePageState::changed);
    if (m_models.user)
        connect(m_models.user, &UserModel::changed, this, &StorePageState::onDependenciesChanged);
    if (m_models.access)
        connect(m_models.access, &AccessModel::changed, this, &StorePageState::changed);
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &StorePageState::changed);
    // The totals read the coupon's outcome.
    connect(m_coupon, &CouponState::changed, this, &StorePageState::changed);
    m_loadRetry = new QTimer(this);
    m_loadRetry->setSingleShot(true);
    connect(m_loadRetry, &QTimer::timeout, this, &StorePageState::retryLoad);
}

StorePageState::~StorePageState() = default;

// Returned by reference from one static value, so a change made through it holds for every store
// page. It starts at 10 seconds.
std::chrono::milliseconds &StorePageState::loadRetryInterval()
{
    static std::chrono::milliseconds interval { 10000 };
    return interval;
}

StoreModel::ErrorCallback StorePageState::loadErrorHandler()
{
    QPointer<StorePageState> self(this);
    return [self](std::exception_ptr) {
        if (!self)
            return;
        self->noteLoadResult(true);
        Q_EMIT self->changed();
    };
}

// Called with true from the error handler and with false once a load has ended. The second call
// does not wipe out the first: while the store is empty, a noted failure stays and the retry timer
// is started again. As soon as either list has plans, the failure is cleared and the timer
// stopped.
void StorePageState::noteLoadResult(bool failed)
{
    const bool empty
        = !m_models.store || (m_models.store->regularPlans.isEmpty() && m_models.store->vipPlans.isEmpty());
    // Plans from an earlier load still serve; only an empty store is a failure to show.
    m_loadFailed = empty && (failed || m_loadFailed);
    if (m_loadFailed)
        m_loadRetry->start(loadRetryInterval());
    else
        m_loadRetry->stop();
}

void StorePageState::retryLoad()
{
    if (!m_models.store)
        return;
    m_loadRetry->stop();
    // The page is passed as an argument because a coroutine copies its parameters into its frame;
    // a captured pointer would be lost with the temporary lambda.
    spawnGuarded([](QPointer<StorePageState> self) -> QCoro::Task<> {
        QCoro::Task<> load = self->m_models.store->loadPlans(
            QStringLiteral("buy"), self->token(), std::nullopt, {}, self->loadErrorHandler());
        co_await std::move(load);
        if (!self)
            co_return;
        self->noteLoadResult(false);
        Q_EMIT self->changed();
    }(this));
}

void StorePageState::start()
{
    spawnGuarded(refreshConfigThenPopup());
    spawnGuarded(loadPlansThenTour());
}

QCoro::Task<> StorePageState::refreshConfigThenPopup()
{
    const ResumeGuard self(this);
    QCoro::Task<> refresh = StorePageUi::refreshConfig();
    co_await std::move(refresh);
    if (!self)
        co_return;
    // The constructor read this limit before the refresh, so it is read again now. The popup comes
    // after the refresh so that its text is taken from the new configuration too.
    m_maxExtraDevices = DeviceCount::maxExtraSetting();
    Q_EMIT changed();
    QCoro::Task<> popup = showShopPopup();
    co_await std::move(popup);
}

QCoro::Task<> StorePageState::loadPlansThenTour()
{
    if (!m_models.store)
        co_return;
    const ResumeGuard self(this);
    QCoro::Task<> load
        = m_models.store->loadPlans(QStringLiteral("buy"), token(), kPlansInterval, {}, loadErrorHandler());
    co_await std::move(load);
    if (!self)
        co_return;
    noteLoadResult(false);
    Q_EMIT changed();
    showPageTour(QStringLiteral("store"));
}

// The pending coupon is applied on every path that leaves the page alive: at once when there is no
// popup text, otherwise after the dialog has closed and the link, if chosen, was launched.
QCoro::Task<> StorePageState::showShopPopup()
{
    const ResumeGuard self(this);
    const QString text = configValue(QStringLiteral("shop_popup"));
    if (text.isEmpty()) {
        QCoro::Task<> apply = applyPendingCoupon();
        co_await std::move(apply);
        co_return;
    }
    const QString link = configValue(QStringLiteral("shop_popup_link"));
    bool canOpen = false;
    QCoro::Task<bool> check = StorePageLinks::canOpenLink(link, false);
    canOpen = co_await std::move(check);
    if (!self)
        co_return;
    auto *dialog = new PopupDialogState;
    dialog->setTitle(translated(QStringLiteral("notice_store_title")));
    dialog->setMessage(text);
    dialog->setDismissLabel(
        translated(canOpen ? QStringLiteral("popup_redirect") : QStringLiteral("popup_dismiss")));
    dialog->setCloseButton(canOpen);
    QCoro::Task<QVariant> shown = StorePageUi::popup(dialog);
    const QVariant answer = co_await std::move(shown);
    if (!self)
        co_return;
    // The type test matters because toBool would also turn other values, such as a non-empty text,
    // into true.
    if (canOpen && answer.metaType() == QMetaType::fromType<bool>() && answer.toBool()) {
        QCoro::Task<bool> launch = StorePageUi::launchLink(link, QStringLiteral("launch_url_shop_notice"));
        co_await std::move(launch);
        if (!self)
            co_return;
    }
    QCoro::Task<> apply = applyPendingCoupon();
    co_await std::move(apply);
}

void StorePageState::onDependenciesChanged()
{
    Q_EMIT changed();
    if (!m_models.user || !m_models.store)
        return;
    const QString kind = m_models.user->userKind();
    if (kind == m_userKind)
        return;
    // The kind is stored before the reload, so further user changes with the same kind only
    // refresh the view.
    m_userKind = kind;
    retryLoad();
}

bool StorePageState::loading() const
{
    return m_models.store && m_models.store->isLoading();
}

QString StorePageState::noticeBar() const
{
    return configValue(QStringLiteral("shop_notice_bar"));
}

QString StorePageState::token() const
{
    return m_models.user && m_models.user->user() ? m_models.user->user()->token : QString();
}

bool StorePageState::signedIn() const
{
    return m_models.user && m_models.user->isSignedIn();
}

// The sign-in test comes first, so a signed-out user gets the account prompt even when no plan is
// selected; a busy page or a missing plan is refused silently. Callers must ask before they set
// m_busy, or they would refuse themselves.
bool StorePageState::maySend()
{
    if (!signedIn()) {
        StorePageUi::accountRequired();
        return false;
    }
    return !m_busy && m_selected;
}

void StorePageState::rebuildLists()
{
    if (m_regular) {
        m_regular->setActive(m_tab == 0);
        m_regular->rebuild();
    }
    if (m_vip) {
        m_vip->setActive(m_tab == 1);
        m_vip->rebuild();
    }
}

void StorePageState::selectPlan(const std::optional<Plan> &plan)
{
    if (!plan) {
        if (!m_selected)
            return;
        m_selected.reset();
        rebuildLists();
        Q_EMIT changed();
        return;
    }
    // A choice ends the pending request, so later rebuilds no longer see the id or pid the page
    // was opened with.
    m_pendingPlanId.reset();
    m_pendingPid.reset();
    const int own = planDevices(*plan);
    // Selecting the current plan again keeps the chosen count, while another plan starts at its
    // own. If a plan of 2 devices is set to 4, a refreshed copy with the same id stays at 4, but a
    // different plan of 3 starts at 3.
    int count = m_selected && m_selected->id == plan->id ? m_deviceCount : own;
    // The requested count is applied only when nothing was selected before, clamped by the plan's
    // own count and the extra limit. It is dropped in either case.
    if (m_requestedDevices) {
        if (!m_selected)
            count = DeviceCount::clamp(*m_requestedDevices, own, m_maxExtraDevices);
        m_requestedDevices.reset();
    }
    m_selected = plan;
    m_deviceCount = count;
    // The lists read m_selected through their callbacks, so it must be set before they are
    // rebuilt.
    rebuildLists();
    Q_EMIT changed();
    if (m_coupon->wantsRecheck())
        recheckCoupon();
}

void StorePageState::selectTab(int index)
{
    if (index != m_tab) {
        m_tab = index;
        rebuildLists();
        Q_EMIT changed();
    }
    if (index == 1 && m_planDiffPopupCount < popupLimit())
        spawnGuarded(planDiffPopup());
}

int StorePageState::popupLimit() const
{
    return configInteger(QStringLiteral("popup_display_limit"), kDefaultPopupLimit);
}

QCoro::Task<> StorePageState::planDiffPopup()
{
    const ResumeGuard self(this);
    auto *dialog = new PopupDialogState;
    dialog->setHeaderView(QStringLiteral("WarningDialogIcon"));
    dialog->setTitle(translated(QStringLiteral("regular_vs_vip_title")));
    dialog->setMessage(translated(QStringLiteral("regular_vs_vip_body")));
    dialog->setDismissLabel(translated(QStringLiteral("popup_dismiss")));
    dialog->setCheckboxLabel(translated(QStringLiteral("not_show_again")));
    dialog->setCheckboxValue(m_notShowAgain);
    dialog->setCheckboxHandler([self](bool ticked) {
        if (self)
            self->m_notShowAgain = ticked;
    });
    QCoro::Task<QVariant> shown = StorePageUi::popup(dialog);
    co_await std::move(shown);
    if (!self)
        co_return;
    // A ticked box raises the count to the limit at once. With a limit of 3 and a count of 0 it
    // becomes 3, and the test in selectTab fails from then on; unticked it becomes 1.
    m_planDiffPopupCount = m_notShowAgain ? popupLimit() : m_planDiffPopupCount + 1;
    if (m_models.prefs)
        spawnGuarded(m_models.prefs->setInt(kPopupCountKey, m_planDiffPopupCount));
}

bool StorePageState::canRemoveDevice() const
{
    return m_selected && DeviceCount::canRemove(*m_selected, m_deviceCount);
}

bool StorePageState::canAddDevice() const
{
    return m_selected && DeviceCount::canAdd(*m_selected, m_deviceCount, m_maxExtraDevices);
}

void StorePageState::addDevice()
{
    if (!canAddDevice())
        return;
    ++m_deviceCount;
    Q_EMIT changed();
    // The device count is part of what a coupon check sends, so the outcome for the old count no
    // longer fits and is asked for again.
    if (m_coupon->checked())
        recheckCoupon();
}

void StorePageState::removeDevice()
{
    if (!canRemoveDevice())
        return;
    --m_deviceCount;
    Q_EMIT changed();
    if (m_coupon->checked())
        recheckCoupon();
}

QString StorePageState::deviceLabel() const
{
    return translated(
        m_deviceCount == 1 ? QStringLiteral("checkout_device") : QStringLiteral("checkout_device_plural"));
}

double StorePageState::plainTotal() const
{
    if (!m_selected)
        return 0;
    return DeviceCount::total(*m_selected, m_deviceCount);
}

QString StorePageState::totalText() const
{
    if (!m_selected)
        return QString();
    if (m_coupon->priceApplied())
        return formatPlanPrice(*m_selected, realOfText(m_coupon->finalPrice()).value_or(0));
    return formatPlanPrice(*m_selected, plainTotal());
}

QString StorePageState::struckTotalText() const
{
    if (!m_selected || !m_coupon->priceApplied())
        return QString();
    return formatPlanPrice(*m_selected, plainTotal());
}

std::optional<Plan> StorePageState::vipSamePriceCandidate() const
{
    if (!m_selected || m_selected->type == QLatin1String("vip") || m_selected->link <= 0 || !m_models.store
        || m_models.store->vipPlans.isEmpty())
        return std::nullopt;
    // The plan's price is scaled to the chosen count. A regular plan of 30 for 3 devices, set to
    // 5, gives a total of 50 and 10 per device. A vip plan of 50 for 5 devices passes, as 50 > 49
    // and 10 > 9; one of 51 fails, as 50 > 50 is false.
    const double total = m_selected->price() * double(m_deviceCount) / double(m_selected->link);
    const double perDevice = m_selected->price() / double(m_selected->link);
    QList<Plan> candidates;
    for (const Plan &plan : m_models.store->vipPlans) {
        const double price = plan.price();
        // Only plans with the same time compete. Writing !(price > 0) also drops a NaN price,
        // which price <= 0 would let through.
        if (plan.time != m_selected->time || !(price > 0))
            continue;
        // A link below 1 counts as one device, which avoids a division by zero.
        const double theirs = plan.link < 1 ? price : price / double(plan.link);
        if (total > price - 1 && perDevice > theirs - 1)
            candidates.append(plan);
    }
    if (candidates.isEmpty())
        return std::nullopt;
    // The cheapest candidate wins; the stable sort keeps the store's order among equal prices, so
    // the first of them is named.
    std::stable_sort(candidates.begin(), candidates.end(),
        [](const Plan &a, const Plan &b) { return a.price() < b.price(); });
    return candidates.first();
}

QString StorePageState::vipHint() const
{
    const std::optional<Plan> plan = vipSamePriceCandidate();
    if (!plan)
        return QString();
    return translated(QStringLiteral("vip_same_price_recommend"),
        { { QStringLiteral("name"), plan->displayName() },
            { QStringLiteral("price"), formatPlanPrice(*plan) }, { QStringLiteral("devices"), plan->link } });
}

bool StorePageState::couponEnabled() const
{
    return isTruthy(QJsonValue(configValue(QStringLiteral("enable_coupon"))));
}

bool StorePageState::showUpgradeButton() const
{
    if (RemoteConfig::appReviewMode() || !brandSwitchOn(QStringLiteral("plan_upgrade_status")))
        return false;
    if (!m_models.access || !m_models.user || !m_models.user->user())
        return false;
    const std::optional<QString> oid = m_models.user->user()->oid;
    if (!oid)
        return false;
    const QString app = AppValues::appId();
    return std::any_of(m_models.access->enabledAccess.begin(), m_models.access->enabledAccess.end(),
        [&](const Access &order) { return order.oid == oid && order.app == app; });
}

void StorePageState::openUpgrade()
{
    StorePageLinks::openRoute(this, QStringLiteral("planUpgrade"), {}, StorePageLinks::Open::Push);
}

void StorePageState::checkoutPressed()
{
    spawnGuarded(checkout());
}

QCoro::Task<> StorePageState::checkout()
{
    const ResumeGuard self(this);
    double amount = plainTotal();
    // A final price that cannot be read counts as 1, which leads to the method picker and not to
    // the free checkout.
    if (m_coupon->priceApplied())
        amount = realOfText(m_coupon->finalPrice()).value_or(1);
    // NaN fails every comparison, so it is tested by itself to keep it out of the free path.
    if (amount > 0 || std::isnan(amount)) {
        // One method picker at a time: a second press while it shows does nothing.
        if (m_pickingMethod)
            co_return;
        m_pickingMethod = true;
        QCoro::Task<std::optional<QString>> pick = StorePageUi::pickMethod();
        const std::optional<QString> method = co_await std::move(pick);
        if (!self)
            co_return;
        m_pickingMethod = false;
        if (!method)
            co_return;
        // A QCoro task runs at once up to its first wait, so pay logs the begin-checkout event
        // before the picked method is logged. The latter is logged even when maySend turns the
        // payment away.
        spawnGuarded(pay(*method));
        m_analytics.methodPicked();
        co_return;
    }
    auto *dialog = new PopupDialogState;
    dialog->setTitle(translated(QStringLiteral("free_checkout_popup_title")));
    dialog->setMessage(translated(QStringLiteral("free_checkout_popup_msg")));
    dialog->setDismissLabel(translated(QStringLiteral("free_checkout_popup_btn")));
    dialog->setCloseButton(true);
    QCoro::Task<QVariant> shown = StorePageUi::popup(dialog);
    const QVariant answer = co_await std::move(shown);
    if (!self)
        co_return;
    if (answer.metaType() == QMetaType::fromType<bool>() && answer.toBool()) {
        QCoro::Task<> paying = pay(QStringLiteral("free"));
        co_await std::move(paying);
        if (!self)
            co_return;
    }
}

QCoro::Task<> StorePageState::pay(QString method)
{
    if (!maySend())
        co_return;
    const ResumeGuard self(this);
    // Copied because the selection may change while the payment waits.
    const Plan plan = *m_selected;
    m_analytics.checkoutBegun(plan, m_deviceCount, m_coupon->codes(), plainTotal());
    m_busy = true;
    Q_EMIT changed();
    QCoro::Task<> send = sendCheckout(m_coupon->codes(), m_deviceCount, method, plan);
    co_await std::move(send);
    if (!self)
        co_return;
    m_busy = false;
    Q_EMIT changed();
}

QCoro::Task<> StorePageState::sendCheckout(QStringList codes, int deviceCount, QString method, Plan plan)
{
    if (!m_models.store)
        co_return;
    const ResumeGuard self(this);
    RequestOverlay overlay(this);
    const QJsonObject fields = checkoutFields(plan, deviceCount, codes);
    // The error callback only stores its text in this frame, so that the failure dialog can be
    // shown after the overlay has closed.
    std::optional<QString> failure;
    StoreModel::ErrorCallback onError
        = [&failure](std::exception_ptr error) { failure = TracedException::textOf(error); };
    // Takes a handle to the overlay and removes it before the reply is handled, so it does not lie
    // over whatever the reply opens.
    StoreModel::ReplyCallback onReply = [self, overlay = overlay.handle(), method](const QJsonObject &reply) {
        if (overlay)
            overlay->dismiss();
        if (self) // a store page closed meanwhile opens no payment page
            handleCheckoutReply(self, std::nullopt, method, reply);
    };
    QCoro::Task<> paying = m_models.store->pay(onError, method, fields, onReply, QPointer<QObject>(this));
    co_await std::move(paying);
    if (!self)
        co_return;
    // Closed on every path, also when the pay was dropped.
    overlay.close();
    if (self && failure)
        spawnGuarded(showCheckoutFailed(*failure));
}

// The coupon check.

QString StorePageState::planDaysText() const
{
    // A time of 43200 gives "30"; without a plan the text is empty.
    return m_selected ? QString::number(m_selected->time / 1440) : QString();
}

void StorePageState::applyCoupon()
{
    spawnGuarded(validateCoupons());
}

void StorePageState::recheckCoupon()
{
    spawnGuarded(validateCoupons());
}

void StorePageState::pageUncovered()
{
    if (m_coupon->text().isEmpty())
        return;
    QPointer<StorePageState> self(this);
    // Runs on a later turn of the event loop and tests the text again, as the field may have been
    // cleared by then. The timer is bound to the page and is dropped with it.
    QTimer::singleShot(0, this, [self] {
        if (self && !self->m_coupon->text().isEmpty())
            self->recheckCoupon();
    });
}

QCoro::Task<> StorePageState::applyPendingCoupon()
{
    const ResumeGuard self(this);
    if (!m_coupon->openPending())
        co_return;
    // With no plan selected yet, maySend refuses this check; selectPlan then starts one if the
    // coupon still wants it.
    QCoro::Task<> check = validateCoupons();
    co_await std::move(check);
}

QCoro::Task<> StorePageState::validateCoupons(QString currency)
{
    if (!maySend())
        co_return;
    const ResumeGuard self(this);
    m_busy = true;
    if (currency.isEmpty())
        currency = QStringLiteral("rmb");
    // Kept for the whole check, so the result is stored with the code that was sent even if the
    // field is edited meanwhile.
    const QString code = m_coupon->text();
    if (code.isEmpty()) {
        // Busy was set above, so it must be cleared before this return, or maySend would refuse
        // every later payment and check.
        m_busy = false;
        m_coupon->refuseEmpty();
        co_return;
    }
    Q_EMIT changed();
    QCoro::Task<std::optional<QJsonObject>> request
        = requestCouponCheck({ code }, m_deviceCount, *m_selected);
    const std::optional<QJsonObject> result = co_await std::move(request);
    if (!self)
        co_return;
    m_busy = false;
    if (!result) {
        // The session ended under the check: the coupon state stays.
        Q_EMIT changed();
        co_return;
    }
    m_coupon->takeResult(*result, code, currency);
    Q_EMIT changed();
}

QCoro::Task<std::optional<QJsonObject>> StorePageState::requestCouponCheck(
    QStringList codes, int deviceCount, Plan plan)
{
    const ResumeGuard self(this);
    if (!m_models.store)
        co_return std::nullopt;
    RequestOverlay overlay(this);
    const QJsonObject fields = checkoutFields(plan, deviceCount, codes);
    std::optional<QJsonObject> result;
    // An error becomes a result object with an "error" key, so the caller handles it like an
    // answer. No value is left for the case in which neither callback ran.
    StoreModel::ErrorCallback onError = [&result](std::exception_ptr error) {
        result = QJsonObject { { QStringLiteral("error"), TracedException::textOf(error) } };
    };
    StoreModel::ReplyCallback onResult = [&result](const QJsonObject &data) { result = data; };
    QCoro::Task<> check = m_models.store->checkCoupons(QPointer<QObject>(this), onError, fields, onResult);
    co_await std::move(check);
    if (!self)
        co_return {};
    overlay.close();
    co_return result;
}

QVariantMap StorePageState::labels() const
{
    QVariantMap map;
    for (const char *key :
        { "store_title", "plan_regular", "plan_vip", "checkout_total", "checkout", "apply_coupon",
            "enter_coupon", "apply_button", "days", "store_load_failed", "store_load_retry" })
        map.insert(QLatin1String(key), translated(QLatin1String(key)));
    // The texts above are filed under their own translation key; this one stands apart because it
    // has three keys to try in turn.
    map.insert(QStringLiteral("upgrade"),
        LocaleModel::instance().translateFirst({ QStringLiteral("plan_upgrade_navigate_button"),
            QStringLiteral("plan_upgrade_button"), QStringLiteral("upgrade") }));
    return map;
}
