/*
 * These tests run the mailbox of messages against a fake host. The fake keeps one mailbox per uid;
 * a change of user or a direct fetch asks for it, and the reply is kept as a list per language.
 * Read marks take a separate path, through one setting in the prefs store keyed by uid and then by
 * message id. To get a second fetch past the throttle, a case moves the server's update time ahead
 * of the last fetch. Language, update times and fake mailboxes are shared between cases, so the
 * fixture resets them on both sides.
 */
#include "content/in_app_messages.h"
#include "core/app_values.h"
#include "tests/account/account_fixture.h"
#include "tests/fake_service/message_endpoints.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace std::chrono_literals;

namespace {

// Both id and message are open JSON values, so a case can send an id as number or text, or a
// message that is not a map. An empty date leaves created_at out.
QJsonObject item(const QJsonValue &id, const QString &createdAt, const QJsonValue &message)
{
    QJsonObject out { { "id", id }, { "message", message } };
    if (!createdAt.isEmpty())
        out.insert("created_at", createdAt);
    return out;
}

QJsonObject body(const QString &header, const QString &text, const QString &link = {})
{
    QJsonObject out { { "header", header }, { "body", text } };
    if (!link.isEmpty())
        out.insert("link", link);
    return out;
}

// The time is UTC, written with a space between date and time; dayText(1) is this moment
// yesterday.
QString dayText(int daysAgo)
{
    return QDateTime::currentDateTimeUtc().addDays(-daysAgo).toString("yyyy-MM-dd HH:mm:ss");
}

// The mailbox of the signed-in user: fetched with its throttle, kept per
// language newest first, read marks per user on this device.
class InAppMessagesTest : public AccountFixture
{
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        InAppMessages::attach(*users);
        // Called for its side effect: it hands the prefs store to the mailbox before a sign-in can
        // need the read marks.
        box();
        FakeInAppMessages::reset();
        api().setServerUpdateTimes(QJsonObject {}, true);
        AppValues::setCurrentLanguage("en");
    }
    void TearDown() override
    {
        FakeInAppMessages::reset();
        AppValues::setCurrentLanguage("en");
        api().setServerUpdateTimes(QJsonObject {}, true);
        AccountFixture::TearDown();
    }
    // Sets the prefs again on each call, which is why it is not const; titles() is const and
    // therefore asks InAppMessages::of directly.
    InAppMessages &box()
    {
        InAppMessages &messages = InAppMessages::of(*users);
        messages.setPrefs(prefs.get());
        return messages;
    }
    // There is no force here, so a call within the throttle ends without a request.
    void fetch() { run(box().fetchInAppMessages()); }
    QStringList titles() const
    {
        QStringList out;
        for (const InAppMessage &m : InAppMessages::of(*users).messages())
            out << m.title;
        return out;
    }
    qsizetype fetches() const { return requestsTo(kInAppMessagePath); }
    void storeSetting(const QString &text) { run(prefs->setString(kReadInAppMetaSetting, text)); }
    // A missing or unreadable setting comes back as an empty object.
    QJsonObject storedSetting() const
    {
        return QJsonDocument::fromJson(prefs->getString(kReadInAppMetaSetting).value_or(QString()).toUtf8())
            .object();
    }
    // A second account with its own token, so that a case can switch users by signing in with
    // "tok-bob".
    void addBob()
    {
        FakeAccount bob;
        bob.uid = "2002";
        bob.name = "bob";
        bob.end = "2099-01-01 00:00:00";
        bob.flow = 5e9;
        FakeAccountStore::instance().addAccount(bob);
        FakeAccountStore::instance().addToken(bob.uid, "tok-bob");
    }
    // A sign-in changes the user, which fetches that user's mailbox.
    void signIn(const QString &token)
    {
        // Counted before the refresh, because the change of user may send the fetch before
        // refreshUser has finished. The wait below needs one request more than this, so the token
        // must belong to a user other than the current one. A failed ASSERT in here leaves only
        // this helper, and the calling case goes on.
        const qsizetype before = fetches();
        UserRefreshOptions options;
        options.token = token;
        run(users->refreshUser(options));
        ASSERT_TRUE(users->isSignedIn());
        ASSERT_TRUE(waitUntil([&] { return fetches() > before; }, 5000));
        // The count rises when the request reaches the host, so the reply still needs a moment to
        // be taken in.
        settle(30);
    }
};

TEST_F(InAppMessagesTest, NewestFirstUndatedLastAndBrokenItemsDropped)
{
    // Five items go in and four are shown: only item 4, whose message is not a map, is dropped.
    // Item 5 has neither a readable date nor a header, yet it stays and counts as unread.
    FakeInAppMessages::setMailbox("1001",
        { item(1, dayText(1), body("Yesterday", "b")), item(2, QString(), body("Undated", "b")),
            item(3, dayText(0), body("Today", "b")), item(4, dayText(0), "a text, not a map"),
            item(5, "not a time", QJsonObject { { "body", "no header" } }) });
    signIn(QString::fromLatin1(kAliceToken));
    // An unreadable date counts as none; a missing header is an empty title;
    // undated ones have no order among themselves.
    const QStringList shown = titles();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown.mid(0, 2), QStringList({ "Today", "Yesterday" }));
    EXPECT_TRUE(shown.mid(2).contains("") && shown.mid(2).contains("Undated"));
    EXPECT_EQ(box().unreadCount(), 4);
    const FakeRequest sent = host->requestsTo(kInAppMessagePath).last();
    EXPECT_EQ(sent.params.value("token").toString(), QString::fromLatin1(kAliceToken));
    EXPECT_EQ(sent.transport, "post");
}

TEST_F(InAppMessagesTest, NoTokenGoesOutWithoutAUser)
{
    // The mailbox under the empty uid is the one served to a request without a token.
    FakeInAppMessages::setMailbox("", { item(1, dayText(0), body("For everyone", "b")) });
    fetch();
    ASSERT_EQ(fetches(), 1);
    EXPECT_FALSE(host->requestsTo(kInAppMessagePath).last().params.contains("token"));
    EXPECT_EQ(titles(), QStringList { "For everyone" });
}

// The read marks: ids compared as text, kept per uid beside other users'
// entries, never for a user without a real uid; a broken value is no state.
TEST_F(InAppMessagesTest, ReadMarksPerUserAndIdsAsText)
{
    addBob();
    // The setting maps a uid to message ids, each with a map of its own. The entry for 999 is
    // there to show that saving Alice's marks leaves other users alone.
    storeSetting(R"({"1001":{"17":{}},"999":{"5":{}}})");
    FakeInAppMessages::setMailbox("1001",
        { item(17, dayText(0), body("Seventeen", "b")), item("18", dayText(1), body("Eighteen", "b")) });
    FakeInAppMessages::setMailbox("2002", { item(17, dayText(0), body("Bob's", "b")) });
    signIn(QString::fromLatin1(kAliceToken));
    EXPECT_EQ(box().unreadCount(), 1) << "the number 17 matches the stored key \"17\"";

    // Starts from the current marks and adds to them, so the save carries 17 as well as 18.
    QVariantMap read = box().readState();
    read.insert("18", QVariantMap());
    run(box().saveInAppMessageReadMeta(read));
    EXPECT_EQ(box().unreadCount(), 0);
    const QJsonObject stored = storedSetting();
    EXPECT_EQ(stored.value("999").toObject().keys(), QStringList { "5" }) << "another user's entry stays";
    EXPECT_EQ(stored.value("1001").toObject().keys(), QStringList({ "17", "18" }));

    // The other user on the same device starts from their own marks.
    signIn("tok-bob");
    // Bob's message has the same id, 17, as one Alice has read. If marks leaked between users, his
    // unread count would be 0 and not 1.
    EXPECT_EQ(titles(), QStringList { "Bob's" });
    EXPECT_EQ(box().unreadCount(), 1);
    EXPECT_TRUE(box().inAppMessageMetaOfUser().isEmpty());

    // The three values break at different depths: no JSON at all, JSON that is not a map, and a
    // proper map whose entry for Bob, still signed in here, is a text.
    for (const QString &broken : { QString("not json"), QString("[1,2]"), QString(R"({"2002":"x"})") }) {
        SCOPED_TRACE(broken.toStdString());
        storeSetting(broken);
        EXPECT_TRUE(box().inAppMessageMetaOfUser().isEmpty());
    }
}

TEST_F(InAppMessagesTest, NothingIsStoredWithoutARealUid)
{
    FakeInAppMessages::setMailbox("", { item(1, dayText(0), body("Hello", "b")) });
    fetch();
    // With no user the save changes neither the setting nor the unread count.
    run(box().saveInAppMessageReadMeta({ { "1", QVariantMap() } }));
    EXPECT_FALSE(prefs->getString(kReadInAppMetaSetting).has_value()) << "no user";
    EXPECT_EQ(box().unreadCount(), 1);

    // A uid of "0" counts as no uid, even with a name and a token. The user is set straight on the
    // model, so no fake account is needed.
    User zero;
    zero.uid = "0";
    zero.name = "zero";
    zero.token = "tok-zero";
    zero.data = User::defaultData();
    users->setUser(zero);
    run(box().saveInAppMessageReadMeta({ { "1", QVariantMap() } }));
    EXPECT_FALSE(prefs->getString(kReadInAppMetaSetting).has_value()) << "uid 0";
}

// The throttle: once per language until the server announces a newer mailbox.
TEST_F(InAppMessagesTest, FetchedOncePerLanguageUntilTheServerSaysSo)
{
    // The sign-in already makes the first fetch, so the direct call after it is throttled and the
    // count stays at 1.
    signIn(QString::fromLatin1(kAliceToken));
    fetch();
    EXPECT_EQ(fetches(), 1);
    AppValues::setCurrentLanguage("zh_hans");
    fetch();
    EXPECT_EQ(fetches(), 2) << "throttles are per language";
    EXPECT_EQ(host->requestsTo(kInAppMessagePath).last().params.value("lang").toString().left(2), "zh");
    // No mailbox is set in this case, so the check relies on what the fake serves after its reset.
    EXPECT_FALSE(box().messagesByLanguage().value("en").isEmpty()) << "the other language keeps its list";
    AppValues::setCurrentLanguage("en");
    // One minute ahead is later than the fetch made for "en" a moment ago, which opens its
    // throttle again.
    api().setServerUpdateTimes(
        QJsonObject { { "in_app_message", QDateTime::currentMSecsSinceEpoch() + 60'000 } }, true);
    fetch();
    EXPECT_EQ(fetches(), 3);
}

TEST_F(InAppMessagesTest, ARefusalKeepsTheListAndTriesAgain)
{
    FakeInAppMessages::setMailbox("1001", { item(1, dayText(0), body("Kept", "b")) });
    signIn(QString::fromLatin1(kAliceToken));
    // Lets the next fetch past the throttle that the sign-in started. The requests then add up to
    // three: the sign-in, the refused fetch and the repeated one.
    api().setServerUpdateTimes(
        QJsonObject { { "in_app_message", QDateTime::currentMSecsSinceEpoch() + 60'000 } }, true);
    FakeInAppMessages::setRefusal("mailbox closed");
    // Read after the sign-in, so that only a notification from the refused fetch could change it.
    const int before = userNotifications;
    fetch();
    EXPECT_EQ(titles(), QStringList { "Kept" });
    EXPECT_EQ(userNotifications, before) << "a failure notifies nobody";
    fetch();
    EXPECT_EQ(fetches(), 3) << "nothing was recorded, so the next trigger asks again";
}

// A reply that arrives after the user changed belongs to the previous user:
// nothing of it is kept and the next user's fetch is not held back.
TEST_F(InAppMessagesTest, ALateReplyAfterAChangeOfUserIsDropped)
{
    addBob();
    FakeInAppMessages::setMailbox("1001", { item(1, dayText(0), body("Alice's secret", "b")) });
    FakeInAppMessages::setMailbox("2002", { item(2, dayText(0), body("Bob's", "b")) });
    signIn(QString::fromLatin1(kAliceToken));
    ASSERT_EQ(titles(), QStringList { "Alice's secret" });
    // A newer mailbox is announced and asked for slowly.
    api().setServerUpdateTimes(
        QJsonObject { { "in_app_message", QDateTime::currentMSecsSinceEpoch() + 60'000 } }, true);
    FakeInAppMessages::setDelay(300);
    // The task starts at once and is deliberately not awaited. The 50 ms pause lets its request
    // reach the host while the reply is held for 300 ms; the delay is then lifted so that Bob's
    // reply can overtake it.
    QCoro::Task<> late = box().fetchInAppMessages();
    settle(50);
    FakeInAppMessages::setDelay(0);
    signIn("tok-bob");
    ASSERT_EQ(titles(), QStringList { "Bob's" }) << "the change of user fetched the new mailbox at once";
    // Waits for the late reply to be handled; without this the checks below could pass merely
    // because it had not arrived yet.
    run(std::move(late));
    settle(20);
    EXPECT_EQ(titles(), QStringList { "Bob's" }) << "the previous user's reply is not shown";
    EXPECT_EQ(box().unreadCount(), 1);
}

// A change of user (here: to nobody) drops the last user's mailbox.
TEST_F(InAppMessagesTest, ASignOutDropsTheMailbox)
{
    FakeInAppMessages::setMailbox("1001", { item(1, dayText(0), body("Alice's", "b")) });
    signIn(QString::fromLatin1(kAliceToken));
    ASSERT_EQ(titles(), QStringList { "Alice's" });
    // The user is cleared directly on the model, and the lists of all languages go with it, not
    // just the current one.
    users->setUser(std::nullopt);
    EXPECT_TRUE(box().messagesByLanguage().isEmpty());
    EXPECT_EQ(box().unreadCount(), 0);
}

TEST(InAppMessagePreview, TagsBecomeSpacesAndRunsCollapse)
{
    // In the first case the outer tags also turn into spaces, which are trimmed from the ends. A
    // closing tag without a partner is removed like any other, while a "<" that no ">" follows is
    // kept as text.
    const std::pair<QString, QString> cases[] = {
        { "<p>Hello<br>world</p>", "Hello world" },
        { "  a \n\t b  ", "a b" },
        { "<b>Service</b> notice</b>", "Service notice" },
        { "x<y", "x<y" },
        { "", "" },
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(inAppMessagePreview(in), out) << in.toStdString();
}

} // namespace
