/*
 * Turns the account's orders into rows for a list and carries out a plan switch with its dialogs.
 * Changes of the user and access models pass through one handler, which works out the current
 * order again, rebuilds the rows and then starts a refresh if one is owed. A locale change goes
 * straight to the rebuild, as the rows hold finished texts. A switch runs in two coroutines: the
 * first asks and records the choice, the second sends the request and stores the new current order
 * before it shows the result.
 */
#include "store/pages/my_plans_page_state.h"

#include "account/access_model.h"
#include "account/user_model.h"
#include "api/api_service.h"
#include "api/remote_config.h"
#include "core/analytics_service.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/service_registry.h"
#include "platform/traced_exception.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/page/loading_overlay.h"
#include "shell/page/page_tour.h"
#include "shell/routes/root_models.h"
#include "shell/theme/brand_theme.h"
#include "store/pages/request_overlay.h"
#include "store/pages/store_page_links.h"
#include "store/pages/store_page_ui.h"
#include "store/plan_card.h"

#include <QColor>
#include <QTimer>

int MyPlanOrderList::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, which would be one of the rows, has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> MyPlanOrderList::roleNames() const
{
    return { { OidRole, "oid" }, { NameRole, "name" }, { DaysRole, "daysText" },
        { DevicesRole, "devicesText" }, { PayTimeRole, "payTime" }, { KindRole, "kind" },
        { UpgradeRole, "upgradeActions" } };
}

QVariant MyPlanOrderList::data(const QModelIndex &index, int role) const
{
    // A row past the end can be asked for by an index taken before the list shrank; it gets an
    // empty value.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case OidRole:
        return row.oid;
    case NameRole:
        return row.name;
    case DaysRole:
        return row.days;
    case DevicesRole:
        return row.devices;
    case PayTimeRole:
        return row.payTime;
    case KindRole:
        return row.kind;
    case UpgradeRole:
        return row.upgradeActions;
    default:
        return {};
    }
}

void MyPlanOrderList::setRows(QList<Row> rows)
{
    // With the same number of rows the contents are swapped in place and announced as changed
    // data, so a view can keep its delegates and scroll position. Another count needs a full
    // reset, as rows appear or vanish.
    if (rows.size() == m_rows.size()) {
        m_rows = std::move(rows);
        // An empty list has no last index to report: 0 - 1 would ask for row -1.
        if (!m_rows.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

namespace {
MyPlansPageState::Models rootPlansModels()
{
    const RootModels models = rootModels();
    return { models.user, models.access, ServiceRegistry::instance().find<AnalyticsService>() };
}
} // namespace

MyPlansPageState::MyPlansPageState(QObject *parent)
    : MyPlansPageState(rootPlansModels(), parent)
{
    // This constructor adds the deferred first run; the one taking models does not start a run
    // itself, so its caller waits for a model change or calls the handler.
    QTimer::singleShot(0, this, &MyPlansPageState::onDependenciesChanged);
}

MyPlansPageState::MyPlansPageState(Models models, QObject *parent)
    : QObject(parent)
    , m_models(models)
{
    // Either model may be absent. The connections use this object as receiver, so Qt drops them
    // when it is destroyed.
    if (m_models.user)
        connect(m_models.user, &UserModel::changed, this, &MyPlansPageState::onDependenciesChanged);
    if (m_models.access)
        connect(m_models.access, &AccessModel::changed, this, &MyPlansPageState::onDependenciesChanged);
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &MyPlansPageState::rebuild);
    if (asPage())
        showPageTour(QStringLiteral("myPlans"));
}

bool MyPlansPageState::asPage() const
{
    return currentTheme()->isSibling();
}

bool MyPlansPageState::loading() const
{
    return m_models.access && m_models.access->isLoading();
}

QString MyPlansPageState::selectedOid() const
{
    // The choice being switched to wins over the current order. Once confirmSwitch clears it, the
    // selection falls back to the current order, or to an empty string when there is none.
    return m_chosenOid.value_or(m_currentOid.value_or(QString()));
}

QString MyPlansPageState::daysText(qint64 seconds)
{
    // 90000 seconds give 1 day with 3600 left over, so the extras hold 1 and "+"; exactly 86400
    // give 1 and no plus.
    const QVariantMap extras { { QStringLiteral("days"), seconds / 86400 },
        { QStringLiteral("day_unit"), translated(QStringLiteral("day_unit")) },
        { QStringLiteral("day_plus"), seconds % 86400 != 0 ? QStringLiteral("+") : QString() } };
    return LocaleModel::instance().translateFirst(
        { QStringLiteral("plan_switch_days_remain_plus"), QStringLiteral("plan_switch_days_remain") },
        std::nullopt, extras);
}

QString MyPlansPageState::payTimeText(const Access &order, bool enabled)
{
    if (!order.paytime)
        return translated(QStringLiteral("not_applicable"));
    // Enabled orders write the local date with slashes, as 2024/03/05, expired ones with dashes,
    // as 2024-03-05.
    return order.paytime->toLocalTime().toString(
        enabled ? QStringLiteral("yyyy/MM/dd") : QStringLiteral("yyyy-MM-dd"));
}

bool MyPlansPageState::showsUpgradeActions(const Access &order) const
{
    if (RemoteConfig::appReviewMode() || !brandSwitchOn(QStringLiteral("plan_upgrade_status")))
        return false;
    // The conditional yields a temporary optional, which this const reference keeps alive until
    // the method returns.
    const std::optional<User> &user = m_models.user ? m_models.user->user() : std::nullopt;
    // The user's oid is tested for presence first, since two empty optionals compare equal and an
    // order without an oid would otherwise match.
    return user && user->oid && order.oid == user->oid && order.app == AppValues::appId();
}

void MyPlansPageState::rebuild()
{
    QList<MyPlanOrderList::Row> rows;
    if (m_models.access) {
        for (const Access &order : m_models.access->enabledAccess) {
            // The presence test keeps an order without an oid from counting as current while
            // m_currentOid is empty too.
            const bool current = order.oid && order.oid == m_currentOid;
            rows.append({ order.oid.value_or(QString()), order.displayName(),
                daysText(current ? order.secondsLeft : order.time), planDevicesText(order.link),
                payTimeText(order, true), current ? QStringLiteral("current") : QStringLiteral("waiting"),
                current && showsUpgradeActions(order) });
        }
        for (const Access &order : m_models.access->disabledAccess)
            rows.append({ order.oid.value_or(QString()), order.displayName(), daysText(order.secondsLeft),
                planDevicesText(order.link), payTimeText(order, false), QStringLiteral("expired"), false });
    }
    m_orders.setRows(std::move(rows));
    Q_EMIT changed();
}

void MyPlansPageState::onDependenciesChanged()
{
    const bool signedIn = m_models.user && m_models.user->isSignedIn();
    // The refresh falls due on the step from signed out to signed in. m_wasSignedIn starts false,
    // so a view opened by a signed-in user takes that step on its first run. The flag stays set
    // through the early returns below, which leaves the refresh to a later change.
    m_refreshPending = m_refreshPending || (!m_wasSignedIn && signedIn);
    m_wasSignedIn = signedIn;
    m_currentOid = m_models.user && m_models.user->user() ? m_models.user->user()->oid : std::nullopt;
    rebuild();
    if (!m_refreshPending || !m_models.user)
        return;
    // Only a user refresh in flight holds it back: the server's update
    // times say nothing about a view the user has just opened.
    ApiService *api = m_models.user->api();
    ShouldFetchOptions ask;
    ask.respectServerTime = false;
    if (api && !api->shouldFetch(QStringLiteral("user_status"), ask))
        return;
    // The access model is already loading, so the request stays pending until a later notice finds
    // it idle.
    if (m_models.access && m_models.access->isLoading())
        return;
    QPointer<MyPlansPageState> self(this);
    UserRefreshOptions options;
    options.devices = true;
    // The lambda takes what it needs as parameters because these are copied into the coroutine
    // frame; captures would die with the temporary lambda at the first suspension. Both pointers
    // are QPointers, so a model or page destroyed meanwhile is noticed.
    spawnGuarded([](QPointer<UserModel> users, UserRefreshOptions refresh,
                     QPointer<MyPlansPageState> page) -> QCoro::Task<> {
        if (!users)
            co_return;
        QCoro::Task<> run = users->refreshUser(refresh);
        co_await std::move(run);
        // Taken without a rebuild of their own: the model's notice rebuilds.
        if (page && users && users->user()) {
            page->m_devicesInUse = int(users->user()->tokens.size());
            page->m_currentOid = users->user()->oid;
        }
    }(m_models.user, options, self));
    if (m_models.access)
        spawnGuarded(m_models.access->load(m_models.user->user() ? m_models.user->user()->token : QString()));
    m_refreshPending = false;
}

void MyPlansPageState::chooseOrder(const QString &oid)
{
    spawnGuarded(choose(oid));
}

QCoro::Task<> MyPlansPageState::choose(QString oid)
{
    // Tells after a co_await whether the page still exists; no member may be touched before that
    // check. The oid is taken by value for a similar reason, as the caller's string may be gone by
    // then.
    const ResumeGuard self(this);
    qint64 link = 0;
    if (m_models.access) {
        for (const Access &order : m_models.access->enabledAccess) {
            if (order.oid == oid)
                link = order.link;
        }
    }
    // The warning text appears when the chosen order allows fewer devices than are in use: 2
    // against 3 shows it, 3 against 3 does not. An oid not found among the enabled orders leaves
    // link at 0.
    const QString body
        = link < m_devicesInUse ? translated(QStringLiteral("switch_plan_confirm_body")) : QString();
    QCoro::Task<bool> asked = StorePageUi::confirm(translated(QStringLiteral("plan_switch_title")), body);
    const bool confirmed = co_await std::move(asked);
    // Declining leaves m_chosenOid untouched, so the selection stays where it was.
    if (!self || !confirmed)
        co_return;
    m_chosenOid = oid;
    Q_EMIT changed();
    QCoro::Task<> run = confirmSwitch();
    co_await std::move(run);
}

QCoro::Task<> MyPlansPageState::confirmSwitch()
{
    if (m_switching || !m_models.user || !m_chosenOid)
        co_return;
    const ResumeGuard self(this);
    // Set before the first suspension, so a second call during the request returns at the top.
    m_switching = true;
    RequestOverlay overlay(this);
    std::optional<QString> failure;
    bool succeeded = false;
    std::optional<User> switched;
    // Both callbacks write to locals of this coroutine, whose frame stays alive while the request
    // is awaited.
    auto onError = [&failure](std::exception_ptr error) { failure = TracedException::textOf(error); };
    auto onDone = [&](const std::optional<User> &user) {
        succeeded = true;
        switched = user;
    };
    QCoro::Task<> request = m_models.user->switchPlan(*m_chosenOid, onError, onDone);
    co_await std::move(request);
    if (!self)
        co_return;
    overlay.close();
    if (m_models.analytics)
        m_models.analytics->logEvent(QStringLiteral("switch_plan"));
    if (!self)
        co_return;
    m_switching = false;
    // The choice is dropped whatever the result. After a success that brought a user, the
    // selection follows the new current order set below; after a failure it returns to the old
    // one.
    m_chosenOid.reset();
    if (switched) {
        m_devicesInUse = int(switched->tokens.size());
        m_currentOid = switched->oid;
    }
    rebuild();
    // When neither callback ran, no dialog is shown.
    if (succeeded) {
        auto *dialog = new PopupDialogState;
        dialog->setHeaderView(QStringLiteral("SuccessDialogIcon"));
        dialog->setTitle(translated(QStringLiteral("plan_switch_success_title")));
        spawnGuarded(StorePageUi::popup(dialog));
    } else if (failure) {
        PopupDialogState *dialog = errorDialog(translated(QStringLiteral("plan_switch_failed_title")));
        dialog->setTitleColor(QColor(Qt::red));
        dialog->setMessage(*failure);
        spawnGuarded(StorePageUi::popup(dialog));
    }
}

void MyPlansPageState::addDeviceTo(const QString &oid)
{
    if (!m_models.access)
        return;
    for (const Access &order : m_models.access->enabledAccess) {
        if (order.oid == oid) {
            StorePageLinks::openRoute(this, QStringLiteral("planUpgrade"),
                { { QStringLiteral("pid"), order.pid.value_or(QString()) },
                    { QStringLiteral("devices"), order.link + 1 } },
                StorePageLinks::Open::Push);
            return;
        }
    }
}

void MyPlansPageState::openUpgrade()
{
    StorePageLinks::openRoute(this, QStringLiteral("planUpgrade"), {}, StorePageLinks::Open::Push);
}

QVariantMap MyPlansPageState::labels() const
{
    QVariantMap map;
    for (const char *key : { "my_plan", "plan", "pay_time", "add_device_btn" })
        map.insert(QLatin1String(key), translated(QLatin1String(key)));
    // The button text has three candidate keys, given in order of preference, so it is looked up
    // apart from the loop.
    map.insert(QStringLiteral("upgrade"),
        LocaleModel::instance().translateFirst({ QStringLiteral("plan_upgrade_navigate_button"),
            QStringLiteral("plan_upgrade_button"), QStringLiteral("upgrade") }));
    return map;
}
