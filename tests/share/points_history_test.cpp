/*
 * Checks how raw points-history JSON turns into table rows, and how that history is loaded for the
 * current user. The entry tests feed JSON to normalizeHistoryEntry or historyEntriesOf, and where
 * displayed text matters pass the result on to historyRow with the shared LocaleModel. The load
 * tests open PointsHistoryPageState objects against FakeShareStore and count the requests and
 * account dialogs that follow. LocaleModel, FakeShareStore and Qt's message handler are
 * process-wide, so the tests that depend on words choose a language first, and the load fixture
 * resets the store before and after each test.
 */
#include "core/locale_model.h"
#include "share/pages/points_history_page_state.h"
#include "share/points_history.h"
#include "tests/account/account_fixture.h"
#include "tests/fake_service/share_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {
// A literal that fails to parse gives an empty object instead of an error, so a typo in a row
// would quietly test the {} case.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Merges into whichever language is selected at the time of the call, so setLanguage has to come
// first. The model is a singleton and nothing here takes the entries out again.
void translate(const QMap<QString, QString> &entries)
{
    LocaleModel::instance().mergeRemoteTranslations(LocaleModel::instance().language(), entries);
}
} // namespace

// An explicit activity wins; without one a known type maps to a key (redeem_sc gives
// history_redeem), an unknown type serves as its own activity (bonus_week), and with neither both
// fields become not_applicable.
TEST(HistoryEntries, NormalisationInTheOrderOfItsSteps)
{
    struct Row
    {
        // A desc that holds an object is JSON text inside a JSON string. The raw literal keeps the
        // backslashes, and the first parse removes them.
        const char *entry;
        const char *activity;
        const char *type;
        // No value and an empty string differ here: a desc object without a name gives an empty
        // item, while a desc that starts with a brace but does not parse gives none.
        std::optional<QString> item;
        bool dated;
    };
    const Row rows[] = {
        { R"({"type":"redeem_sc","created":"2026-01-01 10:00:00"})", "history_redeem", "redeem_sc",
            std::nullopt, true },
        { R"({"type":"bonus_week"})", "bonus_week", "bonus_week", std::nullopt, false },
        { R"({})", "not_applicable", "not_applicable", std::nullopt, false },
        { R"({"type":"referral","activity":"mine"})", "mine", "referral", std::nullopt, false },
        // A description object merges over the server's fields, its activity included.
        { R"({"type":"referral","desc":"{\"name\":{\"en\":\"Spring\",\"cn\":\"春\"},\"activity\":\"spin\"}"})",
            "spin", "referral", QStringLiteral("Spring"), false },
        { R"({"type":"referral","desc":"Plain words"})", "history_user_signup", "referral",
            QStringLiteral("Plain words"), false },
        // A brace that opens no object is kept as sent.
        { R"({"type":"adjustment","desc":"{broken"})", "point_adjustment_desc", "adjustment", std::nullopt,
            false },
        { R"({"type":"adjustment","desc":"{\"a\":1} trailing"})", "point_adjustment_desc", "adjustment",
            std::nullopt, false },
        // A merged "date" is text, never a moment.
        { R"({"created":"2026-01-01 10:00:00","desc":"{\"date\":\"soon\"}"})", "not_applicable",
            "not_applicable", QString(), false },
        { R"({"created":"not a time","type":"redeem"})", "history_redeem", "redeem", std::nullopt, false },
    };
    // The description's name is a map by language, so English has to be current for "Spring" to be
    // picked over the Chinese text.
    LocaleModel::instance().setLanguage(QStringLiteral("en"));
    int index = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(index++);
        const HistoryEntry entry = normalizeHistoryEntry(json(row.entry));
        EXPECT_EQ(entry.fields.value(QStringLiteral("activity")).toString(), QLatin1String(row.activity));
        EXPECT_EQ(entry.fields.value(QStringLiteral("type")).toString(), QLatin1String(row.type));
        EXPECT_EQ(entry.activityItem, row.item);
        EXPECT_EQ(entry.date.has_value(), row.dated);
    }
    // The unparsable description gave no item in the table above, yet its text must survive in the
    // fields.
    const HistoryEntry broken = normalizeHistoryEntry(json(R"({"desc":"{broken"})"));
    EXPECT_EQ(broken.fields.value(QStringLiteral("desc")).toString(), QStringLiteral("{broken"));
}

TEST(HistoryEntries, NewestFirstAndUndatedLast)
{
    // Both timestamp forms are mixed on purpose, and the gaps around the zoned one exceed any UTC
    // offset, so the order holds in every local time zone. The two undated entries, 9 and 8, must
    // keep the order they were sent in.
    const QJsonObject data = json(R"({"points_histories":[
        {"created":"2026-01-02 00:00:00","points":2},
        {"points":9},
        {"created":"2026-03-01T00:00:00Z","points":3},
        {"created":"garbage","points":8},
        {"created":"2025-12-31 23:59:59","points":1}]})");
    QStringList order;
    // The points are JSON numbers, for which QJsonValue::toString returns an empty string, hence
    // the detour through QVariant.
    for (const HistoryEntry &entry : historyEntriesOf(data))
        order << entry.fields.value(QStringLiteral("points")).toVariant().toString();
    EXPECT_EQ(order, (QStringList { "3", "2", "1", "9", "8" }));
    EXPECT_TRUE(historyEntriesOf(QJsonObject {}).isEmpty());
    EXPECT_TRUE(historyEntriesOf(json(R"({"points_histories":null})")).isEmpty());
}

// Placeholders without data behave differently: a missing item becomes empty, leaving two spaces
// in "Did  [odd]", while a missing points or reward type leaves its {{...}} in the text.
TEST(HistoryEntries, RowsTranslateThroughTheirKeyChains)
{
    LocaleModel::instance().setLanguage(QStringLiteral("en"));
    // With reward_type gold the template comes from hx_act_gold and the reward word from
    // hx_act_gold_type, giving "Gold golden". Status done is looked up as hx_act_done; status odd
    // has no such key and shows as sent.
    translate({ { QStringLiteral("not_applicable"), QStringLiteral("N/A") },
        { QStringLiteral("hx_act"),
            QStringLiteral("Did {{item}} [{{activityStatus}}] {{amount}} {{rewardType}} #{{points}}") },
        { QStringLiteral("hx_act_gold"), QStringLiteral("Gold {{rewardType}}") },
        { QStringLiteral("hx_act_gold_type"), QStringLiteral("golden") },
        { QStringLiteral("hx_act_done"), QStringLiteral("finished") },
        { QStringLiteral("history_store_credit_code"), QStringLiteral("Card {{code}} ({{status}})") } });
    struct Row
    {
        const char *entry;
        // Null means that just the length of the date text, 10 characters, is checked.
        const char *date;
        const char *activity;
        const char *points;
        const char *chip;
    };
    const Row rows[] = {
        { R"({"activity":"hx_act","status":"done","desc":"Thing","amount":"12.5","currency":"usd","points":"-3","created":"2026-02-03T12:00:00Z"})",
            nullptr, "Did Thing [finished] $12.5 {{rewardType}} #-3", "-3", "" },
        { R"({"activity":"hx_act","reward_type":"gold"})", "N/A", "Gold golden", "N/A", "" },
        // An amount that is no number stays the entry's own text.
        { R"({"activity":"hx_act","status":"odd","amount":"lots","cardno":"GC1"})", "N/A",
            "Did  [odd] lots {{rewardType}} #{{points}}", "N/A", "Card GC1 (odd)" },
        { R"({"activity":"untranslated_key","cardno":""})", "N/A", "untranslated_key", "N/A", "" },
    };
    int index = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(index++);
        const HistoryRow cells = historyRow(normalizeHistoryEntry(json(row.entry)), LocaleModel::instance());
        if (row.date)
            EXPECT_EQ(cells.date, QLatin1String(row.date));
        else
            EXPECT_EQ(cells.date.size(), 10);
        EXPECT_EQ(cells.activity.toStdString(), std::string(row.activity));
        EXPECT_EQ(cells.points, QLatin1String(row.points));
        EXPECT_EQ(cells.chip, QLatin1String(row.chip));
    }
}

// Every kind of entry the demo service sends reads as words in both
// languages, never as its raw type key.
TEST(HistoryEntries, EveryServedKindHasBuiltInWords)
{
    // Matches lower-case words joined by at least one underscore, such as point_adjustment_desc; a
    // single word is not taken for a key.
    const QRegularExpression rawKey(QStringLiteral("^[a-z0-9]+(_[a-z0-9]+)+$"));
    for (const QString &language : { QStringLiteral("en"), QStringLiteral("zh_hans") }) {
        LocaleModel::instance().setLanguage(language);
        for (const QJsonValue &entry : FakeShareStore::sampleHistory()) {
            const HistoryRow row
                = historyRow(normalizeHistoryEntry(entry.toObject()), LocaleModel::instance());
            EXPECT_FALSE(rawKey.match(row.activity).hasMatch())
                << language.toStdString() << ": " << row.activity.toStdString();
        }
    }
    // The loop ends on zh_hans, and the singleton would carry that into later tests.
    LocaleModel::instance().setLanguage(QStringLiteral("en"));
}

class PointsHistoryLoad : public AccountFixture
{
protected:
    // The handler goes in last, after the counter is zeroed, so messages from the base set-up are
    // not counted.
    void SetUp() override
    {
        AccountFixture::SetUp();
        FakeShareStore::reset();
        s_accountAsks = 0;
        s_previousHandler = qInstallMessageHandler(countAccountDialogs);
    }
    // Undoes SetUp in reverse, so messages logged during the remaining teardown reach the earlier
    // handler.
    void TearDown() override
    {
        qInstallMessageHandler(s_previousHandler);
        FakeShareStore::reset();
        AccountFixture::TearDown();
    }
    qsizetype historyRequests() const { return requestsTo(QStringLiteral("/api/v3/user/points_history")); }

    // The page's real ask: the account-required dialog, which this fixture's
    // dialog host (no router) reports instead of showing.
    static void countAccountDialogs(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        // A matching message is counted and swallowed; others are passed on.
        if (text.contains(QStringLiteral("dialog AccountRequiredDialog")))
            ++s_accountAsks;
        else if (s_previousHandler)
            s_previousHandler(type, context, text);
    }
    // Static because Qt takes the handler as a plain function pointer, which cannot carry a
    // fixture instance.
    static inline int s_accountAsks = 0;
    static inline QtMessageHandler s_previousHandler = nullptr;
    const int &accountAsks = s_accountAsks;
};

TEST_F(PointsHistoryLoad, ALoadInFlightKeepsTheFlagSoOneMoreFollows)
{
    signInAlice();
    // The 300 ms delay keeps the first load running well past the 50 ms settle below.
    FakeShareStore::instance().historyDelayMs = 300;
    auto first = std::make_unique<PointsHistoryPageState>(users.get());
    EXPECT_TRUE(waitUntil([&] { return historyRequests() == 1; }, 3000));
    EXPECT_TRUE(first->loading());
    // Reopened while the load runs: no request at once, the flag waits.
    auto second = std::make_unique<PointsHistoryPageState>(users.get());
    settle(50);
    EXPECT_EQ(historyRequests(), 1);
    EXPECT_TRUE(second->loadDue());
    EXPECT_TRUE(waitUntil([&] { return historyRequests() == 2; }, 3000));
    EXPECT_TRUE(waitUntil([&] { return !second->loading(); }, 3000));
    // Gives a wrongly repeated load time to show up before the count is checked again.
    settle(50);
    EXPECT_EQ(historyRequests(), 2);
    EXPECT_EQ(second->rows()->rowCount(), FakeShareStore::sampleHistory().size());
    EXPECT_EQ(accountAsks, 0);
}

TEST_F(PointsHistoryLoad, AReplyForAnEarlierUserIsDropped)
{
    signInAlice();
    FakeShareStore::instance().historyDelayMs = 300;
    PointsHistory *history = PointsHistory::of(users.get());
    // A QCoro task starts running when it is called, so the request goes out before the task is
    // awaited by run() further down.
    QCoro::Task<> load = history->load();
    EXPECT_TRUE(waitUntil([&] { return historyRequests() == 1; }, 3000));
    // Another user arrives while alice's reply is on its way.
    User bob = *users->user();
    bob.uid = QStringLiteral("2002");
    bob.name = QStringLiteral("bob");
    // The new user must be in place before the listeners are told, since they react to the current
    // one.
    users->setUser(bob);
    users->notifyListeners();
    auto page = std::make_unique<PointsHistoryPageState>(users.get());
    EXPECT_TRUE(page->loadDue()) << "alice's load is still in flight";
    run(std::move(load));
    EXPECT_TRUE(history->entries().isEmpty()) << "alice's history never shows for bob";
    EXPECT_TRUE(waitUntil([&] { return historyRequests() == 2; }, 3000)) << "bob's own load follows";
    EXPECT_TRUE(waitUntil([&] { return !history->entries().isEmpty(); }, 3000));
}

TEST_F(PointsHistoryLoad, SignedOutAsksForAnAccountAndSendsNothing)
{
    auto page = std::make_unique<PointsHistoryPageState>(users.get());
    settle(50);
    EXPECT_EQ(accountAsks, 1);
    EXPECT_EQ(historyRequests(), 0);
    // A notification that brings no sign-in must not open the dialog a second time.
    users->notifyListeners();
    settle(20);
    EXPECT_EQ(accountAsks, 1);
    // A sign-in while the page is open loads it.
    signInAlice();
    EXPECT_TRUE(waitUntil([&] { return page->rows()->rowCount() > 0; }, 3000));
    EXPECT_EQ(historyRequests(), 1);
}
