/*
 * Drives the device page's state object, its row list and its QML view against the fake account
 * store, and checks what a removal does to rows, requests, messages and analytics. A page opened
 * without arguments loads the signed-in user's devices and removes one with a token delete
 * request. A page opened with a token list and a login callback calls that callback instead and
 * deletes nothing itself. The page states hold pointers to the fixture's router, user model and
 * analytics service, so they have to be gone before the fixture is torn down.
 */
#include "account/pages/device_unbind_page_state.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "platform/analytics_memory_sink.h"
#include "platform/router.h"
#include "shell/theme/brand_theme.h"
#include "tests/account/account_fixture.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_warning_guard.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

namespace {
const QString kTokenDelete = QStringLiteral("/api/v3/user/token/delete");
const QString kUserGet = QStringLiteral("/api/v3/user/get");

// A field that is not listed is absent from the map, not empty; the fallback rows below depend on
// that absence.
QVariantMap device(std::initializer_list<std::pair<const char *, QVariant>> fields)
{
    QVariantMap out;
    for (const auto &[key, value] : fields)
        out.insert(QString::fromLatin1(key), value);
    return out;
}

// Counts the item itself and then recurses through its visual children, so a doubled button gives
// 2 instead of a mere hit. isVisible() is the effective visibility, so a match under a hidden
// parent adds nothing.
int visibleNamed(QQuickItem *root, const QString &name)
{
    int n = root->objectName() == name && root->isVisible() ? 1 : 0;
    for (QQuickItem *child : root->childItems())
        n += visibleNamed(child, name);
    return n;
}

// The device page over the fake account store: alice on this device and on
// a second one.
class DeviceUnbind : public AccountFixture
{
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        auto sink = std::make_unique<AnalyticsMemorySink>();
        // Taken before the move, after which the service owns the sink. The pointer stays valid as
        // long as the service lives.
        recorded = sink.get();
        service = std::make_unique<AnalyticsService>(std::move(sink));
        // Gives user 1001 a second token on another device. The tests find the row and check the
        // delete request by the id returned here.
        otherTid = FakeAccountStore::instance().addToken(
            QStringLiteral("1001"), QStringLiteral("tok-alice-2"), QStringLiteral("dev-other"));
        router.setMounted(true);
    }
    // App id, language and brand theme belong to the whole process, so they go back to fixed
    // values before the next test runs.
    void TearDown() override
    {
        AppValues::setAppId(QStringLiteral("korvinet"));
        LocaleModel::instance().setLanguage(QStringLiteral("en"));
        resetBrandTheme();
        AccountFixture::TearDown();
    }
    // The state gets raw pointers to members of the fixture. Kept as a local in a test body, it is
    // destroyed before TearDown() and so never outlives them.
    std::unique_ptr<DeviceUnbindPageState> page(UnbindArgs args = {})
    {
        auto state = std::make_unique<DeviceUnbindPageState>(&router, std::move(args));
        state->setUserModel(users.get());
        state->setAnalytics(service.get());
        return state;
    }
    // Keeps the order of recording, so comparing the whole list catches a missing event as well as
    // a doubled one.
    QStringList unbindTypes() const
    {
        QStringList types;
        for (const auto &event : recorded->events)
            if (event.name == QLatin1String("device_unbind"))
                types << event.parameters.value("type").toString();
        return types;
    }
    static QVariant role(DeviceUnbindList &list, int row, int role)
    {
        return list.data(list.index(row), role);
    }

    Router router { Router::Options {} };
    // Not owned: it points at the sink held by service.
    AnalyticsMemorySink *recorded = nullptr;
    std::unique_ptr<AnalyticsService> service;
    qint64 otherTid = 0;
};

} // namespace

TEST_F(DeviceUnbind, EachRowShowsItsFieldsOrTheirFallbacks)
{
    const LocaleModel &locale = LocaleModel::instance();
    // The text expected whenever the time is missing, unreadable or too old to be believed.
    const QString unavailable
        = locale.translate("device_last_used_unavailable", std::nullopt, { { "last_used", "" } });
    const QDateTime known = QDateTime(QDate(2025, 3, 4), QTime(5, 6), Qt::UTC);
    struct Case
    {
        QVariantMap device;
        QString name;
        QString model;
        QString platform;
        QString lastUsed;
        bool current;
    };
    // Rows show local time, so the expected text is converted from the UTC instant. Written out as
    // a literal it would match in one time zone only.
    const QString seen = known.toLocalTime().toString("yyyy-MM-dd HH:mm");
    // The first row has every field and this device's id, so it alone is current. The others lack
    // a name and, in turn, have no time, the epoch, text that is no date, and a time one minute
    // before 2000. A platform without a version keeps the separating space, as in the linux row.
    const Case cases[] = {
        { device({ { "id", 7 }, { "device", AppValues::deviceId() }, { "device_name", "Desk" },
              { "device_model", "PC" }, { "platform", "macos" }, { "device_os_version", "14.1" },
              { "last_used", known.toString(Qt::ISODate) } }),
            "Desk", "PC", locale.translate("macos") + " 14.1",
            locale.translate("device_last_used", std::nullopt, { { "last_used", seen } }), true },
        { device({ { "id", 8 }, { "device", "elsewhere" } }), locale.translate("unknown_device"), "", "",
            unavailable, false },
        { device({ { "id", 9 }, { "platform", "linux" }, { "last_used", "1970-01-01T00:00:00Z" } }),
            locale.translate("unknown_device"), "", locale.translate("linux") + " ", unavailable, false },
        { device({ { "id", 10 }, { "last_used", "yesterday-ish" } }), locale.translate("unknown_device"), "",
            "", unavailable, false },
        { device({ { "id", 11 }, { "last_used", "1999-12-31T23:59:00" } }),
            locale.translate("unknown_device"), "", "", unavailable, false },
    };
    QVariantList rows;
    for (const Case &c : cases)
        rows << c.device;
    DeviceUnbindList list;
    list.reset(rows);
    // Has to hold before the loop, which uses the row number as an index into cases.
    ASSERT_EQ(list.rowCount(), int(std::size(cases)));
    for (int i = 0; i < list.rowCount(); ++i) {
        SCOPED_TRACE(i);
        const Case &c = cases[i];
        EXPECT_EQ(role(list, i, DeviceUnbindList::NameRole).toString(), c.name);
        EXPECT_EQ(role(list, i, DeviceUnbindList::ModelRole).toString(), c.model);
        EXPECT_EQ(role(list, i, DeviceUnbindList::PlatformRole).toString(), c.platform);
        EXPECT_EQ(role(list, i, DeviceUnbindList::LastUsedRole).toString(), c.lastUsed);
        EXPECT_EQ(role(list, i, DeviceUnbindList::CurrentRole).toBool(), c.current);
    }
}

TEST_F(DeviceUnbind, TheManagementFlowRefreshesOnceAndRemovesAnotherDevice)
{
    signInAlice();
    // Counted after the sign-in, so a fetch made by the sign-in is not mistaken for the page's
    // own.
    const qsizetype refreshesBefore = requestsTo(kUserGet);
    auto state = page();
    DeviceUnbindList &rows = *state->devices();
    ASSERT_TRUE(waitUntil([&] { return rows.rowCount() == 2; }, 5000));
    EXPECT_EQ(requestsTo(kUserGet), refreshesBefore + 1);
    EXPECT_FALSE(state->refreshPending());
    // Later changes of the still signed-in user refresh nothing.
    users->notifyListeners();
    // Gives an unwanted fetch time to reach the host; without the pause the count could be read
    // too early to show it.
    settle(50);
    EXPECT_EQ(requestsTo(kUserGet), refreshesBefore + 1);

    // Looked up by token id, because the test does not rely on the order of the two rows.
    const int other = rows.rowOf(QString::number(otherTid));
    ASSERT_GE(other, 0);
    run(state->unbindFlow(other));
    EXPECT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.rowOf(QString::number(otherTid)), -1);
    ASSERT_EQ(host->requestsTo(kTokenDelete).size(), 1);
    // Going through QVariant makes the id compare as digits whether it was sent as a number or as
    // text.
    EXPECT_EQ(host->requestsTo(kTokenDelete).first().params.value("tid").toVariant().toString(),
        QString::number(otherTid));
    ASSERT_TRUE(users->user().has_value());
    // The count in the user model has to follow the removal, not just the list on the page.
    EXPECT_EQ(users->user()->deviceCount, 1);
    EXPECT_EQ(unbindTypes(), QStringList { "user action" });
}

TEST_F(DeviceUnbind, TheDeviceLimitFlowSignsInAgainWithTheRowsTokenId)
{
    QStringList tids;
    RoutePendingTextCallback login = [&tids](const std::optional<QString> &tid) -> QCoro::Task<> {
        tids << tid.value_or("<none>");
        co_await QCoro::sleepFor(std::chrono::milliseconds(30));
    };
    UnbindArgs args;
    // The second device has no id; its flow still calls the login, with an empty text, as the
    // check of tids shows.
    args.tokens = QVariantList { device({ { "id", 41 }, { "device", "a" } }), device({ { "device", "b" } }) };
    args.login = login;
    auto state = page(args);
    DeviceUnbindList &rows = *state->devices();
    ASSERT_EQ(rows.rowCount(), 2);
    // Started without waiting for its end, so the next line sees row 0 while the login callback is
    // still asleep.
    spawnGuarded(state->unbindFlow(0));
    EXPECT_TRUE(role(rows, 0, DeviceUnbindList::LoadingRole).toBool());
    ASSERT_TRUE(waitUntil([&] { return !role(rows, 0, DeviceUnbindList::LoadingRole).toBool(); }, 2000));
    run(state->unbindFlow(1));
    EXPECT_EQ(tids, (QStringList { "41", "" }));
    EXPECT_EQ(rows.rowCount(), 2);
    // Here the page itself sends neither a delete nor a user fetch, and both rows stay.
    EXPECT_EQ(host->requestsTo(kTokenDelete).size(), 0);
    EXPECT_EQ(host->requestsTo(kUserGet).size(), 0);
    // The analytics type tells the two flows apart: "max reached" here, "user action" in the
    // management flow.
    EXPECT_EQ(unbindTypes(), (QStringList { "max reached", "max reached" }));
}

TEST_F(DeviceUnbind, AFailedRemovalKeepsTheRowAndShowsTheErrorTitle)
{
    signInAlice();
    auto state = page();
    DeviceUnbindList &rows = *state->devices();
    ASSERT_TRUE(waitUntil([&] { return rows.rowCount() == 2; }, 5000));
    // The fault is tied to the delete path and added once the rows are loaded, so the removal is
    // the request that gets the 500.
    FakeFault fault;
    fault.kind = FakeFault::Kind::Status;
    fault.status = 500;
    fault.path = kTokenDelete;
    host->addFault(fault);
    // Attached before the flow runs, because a spy records only what is emitted after its
    // creation.
    QSignalSpy messages(state.get(), &DeviceUnbindPageState::messageShown);
    const int other = rows.rowOf(QString::number(otherTid));
    run(state->unbindFlow(other));
    EXPECT_EQ(rows.rowCount(), 2);
    // The failure path has to clear the loading mark too. The index is still right because no row
    // went away.
    EXPECT_FALSE(role(rows, other, DeviceUnbindList::LoadingRole).toBool());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first().at(0).toString(), LocaleModel::instance().translate("unbind_error_title"));
    // A bare status 500 brings no further text, so the message is a title with an empty body.
    EXPECT_EQ(messages.first().at(1).toString(), QString());
}

TEST_F(DeviceUnbind, NoRemovalGoesOutWhileAUserRequestHoldsTheMark)
{
    signInAlice();
    auto state = page();
    DeviceUnbindList &rows = *state->devices();
    ASSERT_TRUE(waitUntil([&] { return rows.rowCount() == 2; }, 5000));
    // Sets the mark by hand instead of running a real request, so the test decides how long it
    // lasts.
    api().inFlight()[QStringLiteral("user_status")] = true;
    // The page may notice the mark with some delay, so its setting and its clearing are both
    // waited for.
    ASSERT_TRUE(waitUntil([&] { return state->requestRunning(); }, 1000));
    run(state->unbindFlow(rows.rowOf(QString::number(otherTid))));
    EXPECT_EQ(host->requestsTo(kTokenDelete).size(), 0);
    EXPECT_EQ(rows.rowCount(), 2);
    EXPECT_FALSE(role(rows, 0, DeviceUnbindList::LoadingRole).toBool());
    api().inFlight()[QStringLiteral("user_status")] = false;
    ASSERT_TRUE(waitUntil([&] { return !state->requestRunning(); }, 1000));
    // The same call now goes through, which shows that the mark was what held it back.
    run(state->unbindFlow(rows.rowOf(QString::number(otherTid))));
    EXPECT_EQ(host->requestsTo(kTokenDelete).size(), 1);
}

TEST_F(DeviceUnbind, ThePageLoadsWithoutWarningsInBothBrandsAndLanguages)
{
    UnbindArgs args;
    args.tokens = QVariantList {
        device({ { "id", 1 }, { "device", AppValues::deviceId() }, { "device_name", "Here" } }),
        device({ { "id", 2 }, { "device_name", "Laptop" }, { "platform", "macos" } })
    };
    // A login that ends at once. With tokens and a login given, the rows come from the arguments
    // and no sign-in is needed.
    args.login = [](const std::optional<QString> &) -> QCoro::Task<> { co_return; };
    for (const char *app : { "korvinet", "tesmo" }) {
        for (const char *lang : { "en", "zh_hans" }) {
            SCOPED_TRACE(std::string(app) + " " + lang);
            AppValues::setAppId(QString::fromLatin1(app));
            LocaleModel::instance().setLanguage(QString::fromLatin1(lang));
            resetBrandTheme();
            // Opened before the view is created, so warnings raised during loading are caught as
            // well.
            QmlWarningGuard guard;
            QmlHarness harness;
            auto state = page(args);
            QObject *object = harness.create(QStringLiteral("DeviceUnbindPage"),
                { { QStringLiteral("pageState"), QVariant::fromValue(state.get()) } });
            auto *item = qobject_cast<QQuickItem *>(object);
            ASSERT_NE(item, nullptr) << harness.lastErrors().toStdString();
            item->setSize(QSizeF(420, 760));
            item->setParentItem(harness.window()->contentItem());
            QmlHarness::settle(40);
            // This device has no button; the other one has.
            EXPECT_EQ(visibleNamed(item, QStringLiteral("currentDevice")), 1);
            EXPECT_EQ(visibleNamed(item, QStringLiteral("unbindButton")), 1);
            EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
        }
    }
}
