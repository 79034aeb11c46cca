/*
 * Drives the page states behind the gift card, share and refer-app posters directly, then checks
 * the panels, the settings store and the requests the fake service received. The fixture pins a
 * few English strings, collects success notices and offers helpers that build cards, serve credits
 * and count requests. Much of the work ends later on the event loop, so a test acts, settles or
 * waits on a condition, and only then compares. Configuration, translations, the fakes and the
 * success presenter are shared beyond one test, which is why the fixture resets most of them
 * around each run.
 */
#include "api/config_consts.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "share/pages/gift_card_page_state.h"
#include "share/pages/refer_app_page_state.h"
#include "share/pages/share_poster_page_state.h"
#include "tests/account/account_fixture.h"
#include "tests/fake_service/reward_store.h"
#include "tests/fake_service/share_store.h"

// The poster pages' states and panels against the fake service.
class PosterPages : public AccountFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first here and last in TearDown, so the resets below act on top of
        // what it prepared.
        AccountFixture::SetUp();
        FakeShareStore::reset();
        ConfigConsts::resetForTests();
        LocaleModel::instance().setLanguage(QStringLiteral("en"));
        // Expected texts depend on these strings, not on the bundled ones. The placeholder is
        // filled from the card's plan name, so a VIP card gives "Enjoy VIP".
        LocaleModel::instance().mergeRemoteTranslations(QStringLiteral("en"),
            { { QStringLiteral("gift_poster_msg"), QStringLiteral("Enjoy {{plan}}") },
                { QStringLiteral("poster_sender_name"), QStringLiteral("A friend") },
                { QStringLiteral("share_poster_msg"), QStringLiteral("Join me") },
                { QStringLiteral("email_invalid"), QStringLiteral("Bad address") },
                { QStringLiteral("error_503"), QStringLiteral("Busy") } });
        // The presenter is shared state and this lambda captures the fixture, so it must not
        // outlive the test. Title and message are joined with "|" into one list entry.
        PosterActionsPanelState::successPresenter() = [this](const QString &title, const QString &message) {
            successes << title + QLatin1Char('|') + message;
        };
        FakeRewards::reset();
    }
    void TearDown() override
    {
        FakeRewards::reset();
        // Has to happen before the fixture is destroyed, or the shared presenter would keep a
        // dangling pointer to it.
        PosterActionsPanelState::successPresenter() = savedPresenter;
        ConfigConsts::resetForTests();
        FakeShareStore::reset();
        AccountFixture::TearDown();
    }

    // An omitted message or sender leaves its key out of the JSON instead of writing an empty
    // string, which is how a test gets a card without texts of its own.
    static StoreCredit card(const char *number, const char *state, std::optional<QString> message = {},
        std::optional<QString> sender = {})
    {
        QJsonObject json { { QStringLiteral("number"), QLatin1String(number) },
            { QStringLiteral("state"), QLatin1String(state) },
            { QStringLiteral("plan_name"), QStringLiteral("VIP") } };
        if (message)
            json.insert(QStringLiteral("message"), *message);
        if (sender)
            json.insert(QStringLiteral("sender_name"), *sender);
        return StoreCredit::fromJson(json);
    }
    qsizetype mails() const { return requestsTo(QStringLiteral("/api/v3/email/poster")); }

    // Member initialisers run before SetUp, so this keeps the presenter as it was before the test
    // replaced it.
    PosterActionsPanelState::SuccessPresenter savedPresenter = PosterActionsPanelState::successPresenter();
    QStringList successes;
    // The user's credits as the server holds them.
    static void serveCredits(const QList<StoreCredit> &credits)
    {
        QJsonArray list;
        for (const StoreCredit &credit : credits)
            list.append(credit.toJson());
        // The list is replaced, not extended: a test that adds a card passes the earlier ones
        // again. The user model sees the change only at its next load.
        FakeRewards::instance().credits = list;
    }
    // Compared with an earlier reading instead of a fixed number, so loads made while preparing a
    // test don't matter.
    qsizetype creditLoads() const { return requestsTo(QStringLiteral("/api/v3/store_credit/get")); }
};

TEST_F(PosterPages, GiftTextsComeFromTheCardThenTheSettingsThenTheDefaults)
{
    // The first argument is a card already in hand; the second, empty here, is a number to look
    // up.
    GiftCardPageState own(
        GiftCodeArgs { card("C1", "enable", QStringLiteral("Hi"), QStringLiteral("Mo")), {}, {} },
        users.get(), prefs.get());
    EXPECT_EQ(own.personalize()->message(), QStringLiteral("Hi"));
    EXPECT_EQ(own.personalize()->signature(), QStringLiteral("Mo"));
    // The texts on screen equal the card's own, so there is nothing to save.
    EXPECT_FALSE(own.saveEnabled());

    // This card has no texts and the settings are still empty, so both fall through to the
    // translated defaults.
    GiftCardPageState defaults(GiftCodeArgs { card("C2", "enable"), {}, {} }, users.get(), prefs.get());
    EXPECT_EQ(defaults.personalize()->message(), QStringLiteral("Enjoy VIP"));
    EXPECT_EQ(defaults.personalize()->signature(), QStringLiteral("A friend"));
    EXPECT_TRUE(defaults.saveEnabled()) << "absent never equals a text";

    // Edits of a card without texts of its own go to the settings.
    defaults.personalize()->editMessage(QStringLiteral("Typed"));
    // Clearing the signature stores an empty text, which is a choice of its own and differs from
    // having no setting.
    defaults.personalize()->editSignature(QString());
    settle(20);
    EXPECT_EQ(prefs->getString(GiftCardPageState::kMessageKey), QStringLiteral("Typed"));
    // An absent setting would fail this comparison, because an empty optional never equals a
    // string, not even an empty one.
    EXPECT_EQ(prefs->getString(GiftCardPageState::kSenderKey), QString());
    GiftCardPageState fromSettings(GiftCodeArgs { card("C3", "enable"), {}, {} }, users.get(), prefs.get());
    EXPECT_EQ(fromSettings.personalize()->message(), QStringLiteral("Typed"));
    // The stored empty signature wins over "A friend": only a missing setting falls back to the
    // default.
    EXPECT_EQ(fromSettings.personalize()->signature(), QString());

    // A card with its own texts never writes them there.
    own.personalize()->editMessage(QStringLiteral("Changed"));
    settle(20);
    EXPECT_EQ(prefs->getString(GiftCardPageState::kMessageKey), QStringLiteral("Typed"));
    EXPECT_TRUE(own.saveEnabled());

    // Reset takes the defaults, never the settings, and removes them.
    fromSettings.personalize()->reset();
    settle(20);
    EXPECT_EQ(fromSettings.personalize()->message(), QStringLiteral("Enjoy VIP"));
    // has_value tells a removed key from one that holds an empty text, which the reset must not
    // leave behind.
    EXPECT_FALSE(prefs->getString(GiftCardPageState::kMessageKey).has_value());
    EXPECT_FALSE(prefs->getString(GiftCardPageState::kSenderKey).has_value());
}

TEST_F(PosterPages, ALookUpByNumberAndItsLateResult)
{
    signInAlice();
    serveCredits({ card("HELD", "enable", QStringLiteral("held msg")) });
    // The user model has to hold the card before the page is built, since the page looks in that
    // list first.
    run(users->loadStoreCredits(std::chrono::milliseconds(0)));
    const qsizetype loadsBefore = creditLoads();
    GiftCardPageState held(GiftCodeArgs { {}, QStringLiteral("HELD"), {} }, users.get(), prefs.get());
    ASSERT_TRUE(held.card().has_value());
    EXPECT_EQ(held.personalize()->message(), QStringLiteral("held msg"));
    // Gives an unwanted load the time to reach the server before the count is compared.
    settle(50);
    EXPECT_EQ(creditLoads(), loadsBefore) << "a card the user holds needs no load";

    // The server has a card the user's list does not hold yet.
    serveCredits({ card("HELD", "enable", QStringLiteral("held msg")),
        card("LATE", "enable", QStringLiteral("server msg"), QStringLiteral("Lu")) });
    // The load made above would otherwise still count as recent and could hold back the one this
    // look-up needs.
    api().clearFetchTimes();
    GiftCardPageState later(GiftCodeArgs { {}, QStringLiteral("LATE"), {} }, users.get(), prefs.get());
    ASSERT_TRUE(later.card().has_value());
    // Until the load ends the card is only a placeholder with the number. Its state is empty, so
    // it doesn't count as unused, yet the file name can already be formed.
    EXPECT_EQ(later.card()->state, QString());
    EXPECT_FALSE(later.unused()) << "a placeholder shows no panels";
    EXPECT_EQ(later.fileName(), QStringLiteral("korvinet_gift_LATE.png"));
    // Typed on the placeholder, this text gives way to the server's message once the real card
    // arrives.
    later.personalize()->editMessage(QStringLiteral("typed before the load"));
    ASSERT_TRUE(waitUntil([&] { return later.unused(); }, 3000)) << "the look-up loads the credits";
    EXPECT_EQ(creditLoads(), loadsBefore + 1);
    EXPECT_EQ(later.personalize()->message(), QStringLiteral("server msg"));
    EXPECT_EQ(later.personalize()->signature(), QStringLiteral("Lu"));

    // A load that ends after the page closed changes nothing.
    api().clearFetchTimes();
    // Held by pointer so the page can be destroyed right after it was built, while its look-up is
    // still pending.
    auto gone = std::make_unique<GiftCardPageState>(
        GiftCodeArgs { {}, QStringLiteral("GONE"), {} }, users.get(), prefs.get());
    gone.reset();
    // The load goes on without the page. The count is two above the baseline: one load for LATE
    // and one for GONE.
    ASSERT_TRUE(waitUntil([&] { return creditLoads() == loadsBefore + 2; }, 3000));
    // Lets the completion run with the page gone; a callback that still touched the page would
    // show up here.
    settle(50);
}

TEST_F(PosterPages, AUsedCardShowsItsRedemption)
{
    StoreCredit used = card("U1", "used");
    used.redeemer = QStringLiteral("bob");
    used.redeemTime = QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
    // The page takes the redemption from the card it is given; no sign-in or load is involved.
    GiftCardPageState state(GiftCodeArgs { used, {}, {} }, users.get(), prefs.get());
    EXPECT_FALSE(state.unused());
    const QVariantMap info = state.info();
    EXPECT_TRUE(info.value(QStringLiteral("show")).toBool());
    EXPECT_TRUE(info.value(QStringLiteral("used")).toBool());
    EXPECT_FALSE(info.value(QStringLiteral("showExpiry")).toBool());
    EXPECT_EQ(info.value(QStringLiteral("redeemer")).toString(), QStringLiteral("bob"));
    // Only the length is checked, ten characters as in 2026-05-01, so the result doesn't depend on
    // the local time zone.
    EXPECT_EQ(info.value(QStringLiteral("redeemedDate")).toString().size(), 10);
}

TEST_F(PosterPages, AServerSaveReplacesTheCardAndDisablesSave)
{
    signInAlice();
    serveCredits({ card("S1", "enable") });
    run(users->loadStoreCredits(std::chrono::milliseconds(0)));
    ASSERT_EQ(users->storeCredits().size(), 1);
    // The page starts from the card in the user's list, so the test can see that list and the
    // page's card both change after the save.
    GiftCardPageState state(GiftCodeArgs { users->storeCredits().first(), {}, {} }, users.get(), prefs.get());
    state.personalize()->editMessage(QStringLiteral("Happy days"));
    state.personalize()->editSignature(QStringLiteral("Al"));
    EXPECT_TRUE(state.personalize()->saveEnabled());
    state.personalize()->save();
    // Save turns itself off once the stored card carries the texts on screen, which makes it the
    // signal that the server's answer was applied.
    EXPECT_TRUE(waitUntil([&] { return !state.personalize()->saveEnabled(); }, 3000));
    EXPECT_EQ(users->storeCredits().first().message, QStringLiteral("Happy days"));
    EXPECT_EQ(state.card()->senderName, QStringLiteral("Al"));
    const FakeRequest sent = host->requestsTo(QStringLiteral("/api/v3/store_credit/poster/update")).first();
    EXPECT_EQ(sent.params.value(QStringLiteral("cardno")).toString(), QStringLiteral("S1"));
    EXPECT_EQ(sent.params.value(QStringLiteral("token")).toString(), QString::fromLatin1(kAliceToken));
    // One added character differs from the saved text, and that is enough to enable save again.
    state.personalize()->editMessage(QStringLiteral("Happy days!"));
    EXPECT_TRUE(state.personalize()->saveEnabled());

    // Refused: the texts stay and save stays enabled.
    FakeShareStore::instance().posterUpdateRefused = true;
    state.personalize()->save();
    // A refusal leaves no changed state to wait for, so the test allows a fixed time for the
    // answer.
    settle(300);
    EXPECT_TRUE(state.personalize()->saveEnabled());
    EXPECT_EQ(state.personalize()->message(), QStringLiteral("Happy days!"));
}

TEST_F(PosterPages, AddressSuggestionsAndReturn)
{
    GiftCardPageState state(GiftCodeArgs { card("M1", "enable"), {}, {} }, users.get(), prefs.get());
    PosterActionsPanelState *panel = state.actions();
    // Suggestions come back in this order, so the expected lists below follow it.
    panel->setSuggestionDomains({ QStringLiteral("@gmail.com"), QStringLiteral("@qq.com"),
        QStringLiteral("@mail.com"), QStringLiteral("@mail.com.cn") });
    struct Row
    {
        const char *text;
        QStringList offered;
    };
    // The part from the first "@" is matched against the start of each domain, ignoring case:
    // "@MA" finds "@mail.com" but not "@gmail.com". Without an "@" nothing is offered, and
    // "a@b@mail" looks for "@b@mail", which no domain starts with.
    const Row rows[] = {
        { "bob", {} },
        { "bob@", { "@gmail.com", "@qq.com", "@mail.com", "@mail.com.cn" } },
        { "bob@MA", { "@mail.com", "@mail.com.cn" } },
        // The exact match is left out.
        { "bob@mail.com", { "@mail.com.cn" } },
        { "bob@qq.com", {} },
        // Everything from the first "@" on.
        { "a@b@mail", {} },
    };
    for (const Row &row : rows) {
        panel->editEmail(QLatin1String(row.text));
        EXPECT_EQ(panel->suggestions(), row.offered) << row.text;
    }
    // "@m" offers "@mail.com" and "@mail.com.cn" with the first highlighted, so one step down
    // selects the second.
    panel->editEmail(QStringLiteral("bob@m"));
    panel->moveHighlight(1);
    panel->submitAddress();
    EXPECT_EQ(panel->email(), QStringLiteral("bob@mail.com.cn")) << "Return applies the highlighted entry";
    EXPECT_EQ(mails(), 0) << "Return never sends";
    panel->editEmail(QStringLiteral("plain"));
    // With no suggestions to apply, Return leaves the typed text alone.
    panel->submitAddress();
    EXPECT_EQ(panel->email(), QStringLiteral("plain"));
}

TEST_F(PosterPages, SendingTheMailOnceWithTheTextsOnScreen)
{
    signInAlice();
    ConfigConsts::set(QStringLiteral("store_credit_link"), QStringLiteral("https://k.invalid/g"));
    GiftCardPageState state(GiftCodeArgs { card("M2", "enable"), {}, {} }, users.get(), prefs.get());
    PosterActionsPanelState *panel = state.actions();
    panel->editEmail(QStringLiteral("not an address"));
    panel->sendEmail();
    EXPECT_EQ(panel->errorText(), QStringLiteral("Bad address"));
    // The surrounding spaces are deliberate: the request below must carry the trimmed address.
    panel->editEmail(QStringLiteral("  friend@example.invalid  "));
    EXPECT_EQ(panel->errorText(), QString()) << "an edit removes the error";
    // The message is edited but not saved to the card; the mail must still carry it.
    state.personalize()->editMessage(QStringLiteral("on screen"));
    // A slow answer keeps the first mail under way while the second call is made.
    FakeShareStore::instance().mail = FakeShareStore::Mail::Slow;
    FakeShareStore::instance().slowMailDelayMs = 200;
    panel->sendEmail();
    // Ignored because a mail is still being sent; the count of one below proves it.
    panel->sendEmail();
    EXPECT_TRUE(panel->sending());
    EXPECT_TRUE(waitUntil([&] { return !panel->sending(); }, 3000));
    // A second mail, had one been started, gets time to arrive before the count.
    settle(50);
    ASSERT_EQ(mails(), 1);
    const QJsonObject params = host->requestsTo(QStringLiteral("/api/v3/email/poster")).first().params;
    EXPECT_EQ(params.value(QStringLiteral("to")).toString(), QStringLiteral("friend@example.invalid"));
    EXPECT_EQ(params.value(QStringLiteral("message")).toString(), QStringLiteral("on screen"));
    EXPECT_EQ(params.value(QStringLiteral("pass_type")).toString(), QStringLiteral("store_credit"));
    EXPECT_EQ(params.value(QStringLiteral("redeem_code")).toString(), QStringLiteral("M2"));
    EXPECT_EQ(params.value(QStringLiteral("qr_link")).toString(),
        QStringLiteral("https://k.invalid/g?sc=M2&u=1001"));
    // Success empties the address field, so the next mail needs an address typed again.
    EXPECT_EQ(panel->email(), QString());
    ASSERT_EQ(successes.size(), 1);
    EXPECT_TRUE(successes.first().contains(QStringLiteral("friend@example.invalid")))
        << successes.first().toStdString();

    // A failure without a reason shows the translated general text; one with a reason shows the
    // server's own words.
    const QList<QPair<FakeShareStore::Mail, QString>> failures {
        { FakeShareStore::Mail::FailedWithoutReason, QStringLiteral("Busy") },
        { FakeShareStore::Mail::Reason, QStringLiteral("mailbox unavailable") },
    };
    for (const auto &[mode, shown] : failures) {
        FakeShareStore::instance().mail = mode;
        // The edit also removes the previous error, so the second round can't pass on the text
        // left by the first.
        panel->editEmail(QStringLiteral("friend@example.invalid"));
        panel->sendEmail();
        EXPECT_TRUE(waitUntil([&] { return !panel->sending(); }, 3000));
        EXPECT_EQ(panel->errorText(), shown);
    }
}

TEST_F(PosterPages, SharePosterTextsLiveInTheSettings)
{
    SharePosterPageState first(SharePosterArgs {}, users.get(), prefs.get());
    EXPECT_EQ(first.personalize()->message(), QStringLiteral("Join me"));
    // Share poster texts belong to no card, so there is no server save; the last check confirms
    // that no update was sent.
    EXPECT_FALSE(first.personalize()->hasSave());
    first.personalize()->editSignature(QStringLiteral("Sam"));
    // Stores an empty message: the setting stays empty while the poster itself draws the default.
    first.personalize()->clearMessage();
    settle(20);
    EXPECT_EQ(prefs->getString(SharePosterPageState::kMessageKey), QString());
    EXPECT_EQ(first.poster()->message(), QStringLiteral("Join me")) << "an empty message shows the default";
    EXPECT_EQ(first.fileName(), QStringLiteral("korvinet_poster.png"));
    // The signature is shared with gift cards that have none of their own.
    GiftCardPageState gift(GiftCodeArgs { card("G1", "enable"), {}, {} }, users.get(), prefs.get());
    EXPECT_EQ(gift.personalize()->signature(), QStringLiteral("Sam"));
    first.personalize()->reset();
    settle(20);
    EXPECT_FALSE(prefs->getString(SharePosterPageState::kMessageKey).has_value());
    EXPECT_FALSE(prefs->getString(SharePosterPageState::kSenderKey).has_value());
    // A new page shows that the reset reached the settings and not just the page that made it.
    SharePosterPageState next(SharePosterArgs {}, users.get(), prefs.get());
    EXPECT_EQ(next.personalize()->message(), QStringLiteral("Join me"));
    EXPECT_EQ(next.personalize()->signature(), QStringLiteral("A friend"));
    EXPECT_TRUE(host->requestsTo(QStringLiteral("/api/v3/store_credit/poster/update")).isEmpty());
}

// Each step adds a key that outranks those already set, while the lower ones stay in place:
// refer_app_link wins over computer_refer_mobile, which wins over official_web_domain. With none
// set the link is empty.
TEST_F(PosterPages, ReferLinkKeysInOrder)
{
    EXPECT_EQ(ReferAppPageState::link(), QString());
    ConfigConsts::set(QStringLiteral("official_web_domain"), QStringLiteral("https://o.invalid"));
    EXPECT_EQ(ReferAppPageState::link(), QStringLiteral("https://o.invalid"));
    ConfigConsts::set(QStringLiteral("computer_refer_mobile"), QStringLiteral("https://c.invalid"));
    EXPECT_EQ(ReferAppPageState::link(), QStringLiteral("https://c.invalid"));
    ConfigConsts::set(QStringLiteral("refer_app_link"), QStringLiteral("https://r.invalid"));
    EXPECT_EQ(ReferAppPageState::link(), QStringLiteral("https://r.invalid"));
}

// A sign-in (or a sign-out) while a poster page is open: the QR code and
// the link the actions copy, share and e-mail follow the user at once.
TEST_F(PosterPages, BothPostersFollowTheSignedInUser)
{
    ConfigConsts::set(QStringLiteral("store_credit_link"), QStringLiteral("https://k.invalid/gift"));
    ConfigConsts::set(QStringLiteral("referral_link"), QStringLiteral("https://k.invalid/r"));
    // Both pages are built while signed out and kept across the sign-in, so the new links can only
    // come from the open pages updating themselves.
    GiftCardPageState gift(GiftCodeArgs { card("ABC123", "enable"), {}, {} }, users.get(), prefs.get());
    SharePosterPageState share(SharePosterArgs {}, users.get(), prefs.get());
    ASSERT_FALSE(users->isSignedIn());
    EXPECT_EQ(gift.poster()->qrLink(), QStringLiteral("https://k.invalid/gift?sc=ABC123"));
    EXPECT_EQ(gift.actions()->link(), QStringLiteral("https://k.invalid/gift?sc=ABC123"));

    signInAlice();
    // The user id joins with "&" after the card number here, but with "?" on the share link, where
    // it is the first parameter.
    EXPECT_EQ(gift.poster()->qrLink(), QStringLiteral("https://k.invalid/gift?sc=ABC123&u=1001"));
    EXPECT_EQ(gift.actions()->link(), QStringLiteral("https://k.invalid/gift?sc=ABC123&u=1001"));
    EXPECT_EQ(share.poster()->qrLink(), QStringLiteral("https://k.invalid/r?u=1001"));
    EXPECT_EQ(share.actions()->link(), QStringLiteral("https://k.invalid/r?u=1001"));
}
