/*
 * Loads the login page and the account deletion dialog as real QML items in a test window and
 * checks them through object names, properties and key presses. Each test hands a state object to
 * the view and compares what the state holds with what the view shows, under a guard that turns
 * any QML warning into a failure. The login tests run over the account fixture with its fake host,
 * while the dialog tests need just the application graph. App id, language and theme are global,
 * so both fixtures put them back after each test.
 */
#include "account/pages/delete_account_dialog_state.h"
#include "account/pages/email_autocomplete_state.h"
#include "account/pages/login_page_state.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "shell/theme/brand_theme.h"
#include "shell/theme/themed_assets.h"
#include "tests/account/account_fixture.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_warning_guard.h"
#include "tests/support/test_app_graph.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {
// Searches depth first and returns the first match. It follows the visual children, not the
// QObject children, so an item is found where it is shown, whatever object owns it. A root that is
// null or no QQuickItem gives null.
QQuickItem *findNamed(QObject *root, const QString &name)
{
    auto *item = qobject_cast<QQuickItem *>(root);
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findNamed(child, name))
            return found;
    return nullptr;
}

class LoginPageView : public AccountFixture
{
protected:
    // Runs even after a failed ASSERT has left the test body early, so a failing brand or language
    // round does not carry over into the next test.
    void TearDown() override
    {
        AppValues::setAppId(QStringLiteral("korvinet"));
        LocaleModel::instance().setLanguage(QStringLiteral("en"));
        resetBrandTheme();
        AccountFixture::TearDown();
    }

    // Creates the page on the given state, puts it into the harness window at 420 by 760 and lets
    // bindings and layouts settle. A failed load is reported here and returns null, so callers
    // have to check the result before using it. The state remains the caller's.
    QQuickItem *load(QmlHarness &harness, LoginPageState &state)
    {
        QObject *object = harness.create(
            QStringLiteral("LoginPage"), { { QStringLiteral("pageState"), QVariant::fromValue(&state) } });
        auto *item = qobject_cast<QQuickItem *>(object);
        // EXPECT and not ASSERT: the fatal form returns without a value and does not compile in a
        // function that returns a pointer.
        EXPECT_NE(item, nullptr) << harness.lastErrors().toStdString();
        if (item) {
            item->setSize(QSizeF(420, 760));
            item->setParentItem(harness.window()->contentItem());
        }
        QmlHarness::settle(60);
        return item;
    }
};

TEST_F(LoginPageView, LoadsWithoutWarningsInBothBrandsAndLanguages)
{
    for (const char *app : { "korvinet", "tesmo" }) {
        for (const char *lang : { "en", "zh_hans" }) {
            SCOPED_TRACE(std::string(app) + " " + lang);
            AppValues::setAppId(QString::fromLatin1(app));
            LocaleModel::instance().setLanguage(QString::fromLatin1(lang));
            resetBrandTheme();
            // Guard, harness and state are made anew in each round, so a warning is charged to the
            // brand and language named in the trace.
            QmlWarningGuard guard;
            QmlHarness harness;
            LoginPageState state(nullptr, LoginArgs {});
            state.setModels(users.get(), access.get());
            QQuickItem *page = load(harness, state);
            ASSERT_NE(page, nullptr);
            // These are objectName values from the QML; renaming one there has to be followed
            // here.
            for (const char *name : { "email_field", "password_field", "login_button", "register_button",
                     "forgot_password_button", "recover_username_button", "password_visibility_toggle" })
                EXPECT_NE(findNamed(page, QString::fromLatin1(name)), nullptr) << name;
            EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
        }
    }
}

TEST_F(LoginPageView, EveryFieldStaysInsideTheColumnAtEveryWidth)
{
    QmlWarningGuard guard;
    QmlHarness harness;
    LoginPageState state(nullptr, LoginArgs {});
    state.setModels(users.get(), access.get());
    QQuickItem *page = load(harness, state);
    ASSERT_NE(page, nullptr);
    // Narrower than the column's 400 px plus its margins, then wider.
    for (const qreal width : { 360.0, 420.0, 700.0 }) {
        SCOPED_TRACE(width);
        page->setWidth(width);
        QmlHarness::settle(30);
        // The column is the page width less 20 px on each side, at most 400 px, and centred. At
        // 360 it is 320 wide and starts at 20, at 420 it is 380 wide and starts at 20, and at 700
        // it is 400 wide and starts at 150.
        const qreal column = std::min(width - 40, 400.0);
        const qreal left = (width - column) / 2;
        for (const char *name : { "email_field", "password_field", "login_button", "forgot_password_button",
                 "recover_username_button" }) {
            QQuickItem *item = findNamed(page, QString::fromLatin1(name));
            ASSERT_NE(item, nullptr) << name;
            // The items sit at different depths, and their own coordinates are relative to their
            // parents, so each box is mapped to the page before it is compared.
            const QRectF box = item->mapRectToItem(page, QRectF(0, 0, item->width(), item->height()));
            // Half a pixel of slack allows for rounding when the column is centred.
            EXPECT_GE(box.left(), left - 0.5) << name;
            EXPECT_LE(box.right(), left + column + 0.5) << name;
        }
    }
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

TEST_F(LoginPageView, TheFirstOpeningShowsTheBrandLogoNotTheDefaultIcon)
{
    // Remembered because the loop sets a new install source for each brand, and this fixture's own
    // teardown does not put it back.
    const QString source = AppValues::installSource();
    for (const char *app : { "korvinet", "tesmo" }) {
        SCOPED_TRACE(app);
        AppValues::setAppId(QString::fromLatin1(app));
        AppValues::setInstallSource(QString::fromLatin1(app));
        resetBrandTheme();
        // Nothing resolved yet in this run, as on a real first opening.
        clearThemedAssetCacheForTests();
        QmlWarningGuard guard;
        QmlHarness harness;
        LoginPageState state(nullptr, LoginArgs {});
        state.setModels(users.get(), access.get());
        QQuickItem *page = load(harness, state);
        ASSERT_NE(page, nullptr);
        QQuickItem *logo = findNamed(page, QStringLiteral("loginLogo"));
        ASSERT_NE(logo, nullptr);
        // For tesmo this is assets/images/alias/tesmo/logo_en.png.
        const QString expected
            = QStringLiteral("assets/images/alias/%1/logo_en.png").arg(QString::fromLatin1(app));
        // Polled instead of read once: with the asset cache empty, the path may settle only after
        // the page is up.
        EXPECT_TRUE(waitUntil([&] { return logo->property("path").toString() == expected; }, 2000))
            << logo->property("path").toString().toStdString();
        EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
    }
    AppValues::setInstallSource(source);
}

TEST_F(LoginPageView, TheRememberedPasswordTogglesNothingAndTheFirstKeyReplacesIt)
{
    // Both values are stored before the state is built, so its prefill finds a remembered pair.
    run(secureWrite(QStringLiteral("username"), QStringLiteral("alice")));
    run(secureWrite(QStringLiteral("password"), QStringLiteral("remembered")));
    QmlWarningGuard guard;
    QmlHarness harness;
    LoginPageState state(nullptr, LoginArgs {});
    state.setModels(users.get(), access.get());
    QQuickItem *page = load(harness, state);
    ASSERT_NE(page, nullptr);
    // The stored values are read asynchronously; the checks below make sense only once the prefill
    // has arrived.
    ASSERT_TRUE(waitUntil([&] { return state.prefilledPassword(); }, 2000));
    QmlHarness::settle(30);
    QQuickItem *toggle = findNamed(page, QStringLiteral("password_visibility_toggle"));
    ASSERT_NE(toggle, nullptr);
    // The toggle stays disabled for a remembered password, so it cannot be uncovered. It becomes
    // usable once the user has typed a password, as checked at the end.
    EXPECT_FALSE(toggle->isEnabled());
    // The named item is a wrapper; the text input itself is reached through its field property.
    auto *field = findNamed(page, QStringLiteral("password_field"))->property("field").value<QQuickItem *>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->property("echoMode").toInt(), 2); // TextInput.Password
    // An item has active focus only in an active window, and key events go to the item that has
    // it. Without these two calls the typed letters would not reach the input.
    harness.window()->requestActivate();
    field->forceActiveFocus();
    QmlHarness::settle(20);
    // Focusing selects the whole remembered text, and that is why the first key replaces it:
    // typing a and b leaves "ab", not "rememberedab".
    EXPECT_EQ(field->property("selectedText").toString(), QStringLiteral("remembered"));
    for (const QChar c : QString(QStringLiteral("ab")))
        QTest::keyClick(harness.window(), c.toLatin1());
    QmlHarness::settle(20);
    // Checked in the state and in the input, because an edit has to arrive in both.
    EXPECT_EQ(state.password(), QStringLiteral("ab"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("ab"));
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

TEST_F(LoginPageView, TheSubmitButtonShrinksIntoItsSpinnerWhileTheSignInRunsAndGrowsBack)
{
    QmlWarningGuard guard;
    QmlHarness harness;
    LoginPageState state(nullptr, LoginArgs {});
    state.setModels(users.get(), access.get());
    QQuickItem *page = load(harness, state);
    ASSERT_NE(page, nullptr);
    QQuickItem *button = findNamed(page, QStringLiteral("login_button"));
    ASSERT_NE(button, nullptr);
    // A progress of 0 is the button at rest with its label. It rises while the sign-in runs and
    // returns to 0 at the end.
    EXPECT_EQ(button->property("progress").toReal(), 0.0);
    // The device check and the sign-in both answer late.
    for (const char *path : { "/api/v3/user/check-device-limit", "/api/v3/user/signin" }) {
        // The lambda is called on the spot to build one fault per path. With 800 ms on each answer
        // the state stays busy long enough for the button's change to be watched.
        host->addFault([path] {
            FakeFault fault = FakeFault::delay(800);
            fault.path = QString::fromLatin1(path);
            return fault;
        }());
    }
    state.setAccount(QStringLiteral("someone@example.invalid"));
    state.setPassword(QStringLiteral("secret-1"));
    // Whether this sign-in succeeds is not checked; the test needs busy() to go up and come down
    // again.
    state.submit();
    ASSERT_TRUE(waitUntil([&] { return state.busy(); }, 1000));
    // Past the first 15 % of its 3 s the button is a spinner.
    ASSERT_TRUE(waitUntil([&] { return button->property("progress").toReal() > 0.15; }, 1200))
        << button->property("progress").toReal();
    // 15 % of 3 s is 450 ms, which falls within the first answer's delay of 800 ms, so the sign-in
    // is still running when the label and the spinner are read.
    EXPECT_FALSE(button->property("showsLabel").toBool());
    EXPECT_TRUE(findNamed(button, QStringLiteral("submitSpinner"))->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }, 4000));
    // The way back is animated too, so progress reaches 0 some time after busy() has dropped.
    EXPECT_TRUE(waitUntil([&] { return button->property("progress").toReal() == 0.0; }, 3000))
        << button->property("progress").toReal();
    EXPECT_TRUE(button->property("showsLabel").toBool());
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

TEST_F(LoginPageView, EnterTakesTheHighlightedDomainAndKeepsTheFocus)
{
    QmlWarningGuard guard;
    QmlHarness harness;
    LoginPageState state(nullptr, LoginArgs {});
    state.setModels(users.get(), access.get());
    QQuickItem *page = load(harness, state);
    ASSERT_NE(page, nullptr);
    QQuickItem *box = findNamed(page, QStringLiteral("email_field"));
    auto *field = box->property("field").value<QQuickItem *>();
    auto *passwordField
        = findNamed(page, QStringLiteral("password_field"))->property("field").value<QQuickItem *>();
    harness.window()->requestActivate();
    field->forceActiveFocus();
    // Typing up to the @ sign is what fills the list of domains; the keys go through the window as
    // a user's would.
    for (const QChar c : QString(QStringLiteral("me@")))
        QTest::keyClick(harness.window(), c.toLatin1());
    QmlHarness::settle(20);
    auto *suggest = box->property("suggestions").value<EmailAutocompleteState *>();
    ASSERT_NE(suggest, nullptr);
    ASSERT_EQ(suggest->options().size(), 5);
    // The chosen option replaces everything from the @ on, so the result is "me" plus the option
    // and not "me@" plus the option.
    const QString first = suggest->options().first();
    // This Enter goes to the suggestion: it changes the text, puts the caret at the end and leaves
    // the focus in the field.
    QTest::keyClick(harness.window(), Qt::Key_Return);
    QmlHarness::settle(20);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("me") + first);
    EXPECT_EQ(field->property("cursorPosition").toInt(), int((QStringLiteral("me") + first).size()));
    EXPECT_TRUE(field->hasActiveFocus());
    // The text is now unchanged by Enter: the page's submit moves on.
    QTest::keyClick(harness.window(), Qt::Key_Return);
    QmlHarness::settle(20);
    EXPECT_TRUE(passwordField->hasActiveFocus());
    // The completed address has to reach the state, not just the input.
    EXPECT_EQ(state.account(), QStringLiteral("me") + first);
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}
} // namespace

namespace {
// Lighter than the login fixture: the dialog's state is built without any models, so no user or
// access model is set up.
class DeleteAccountDialogView : public ::testing::Test
{
protected:
    // The dialog asks the graph's HTML pattern whether its texts are markup.
    void SetUp() override { m_graph.build(); }
    void TearDown() override
    {
        AppValues::setAppId(QStringLiteral("korvinet"));
        LocaleModel::instance().setLanguage(QStringLiteral("en"));
        resetBrandTheme();
    }

    // Each test gets a graph of its own, since GoogleTest makes a new fixture object per test.
    TestAppGraph m_graph;
};

TEST_F(DeleteAccountDialogView, TheErrorLineShowsOnlyForATypedMismatch)
{
    for (const char *app : { "korvinet", "tesmo" }) {
        for (const char *lang : { "en", "zh_hans" }) {
            SCOPED_TRACE(std::string(app) + " " + lang);
            AppValues::setAppId(QString::fromLatin1(app));
            LocaleModel::instance().setLanguage(QString::fromLatin1(lang));
            resetBrandTheme();
            QmlWarningGuard guard;
            QmlHarness harness;
            DeleteAccountDialogState state;
            QObject *object = harness.create(QStringLiteral("DeleteAccountDialog"),
                { { QStringLiteral("dialogState"), QVariant::fromValue(&state) } });
            auto *dialog = qobject_cast<QQuickItem *>(object);
            ASSERT_NE(dialog, nullptr) << harness.lastErrors().toStdString();
            QQuickItem *field = findNamed(dialog, QStringLiteral("delete_confirmation_field"));
            QQuickItem *error = findNamed(dialog, QStringLiteral("delete_confirmation_error"));
            ASSERT_TRUE(field && error);
            EXPECT_FALSE(error->isVisible());
            // The error line is read right after each write to the field, with no settling in
            // between, so it has to follow the text at once.
            field->setProperty("text", QStringLiteral("nope"));
            EXPECT_TRUE(error->isVisible());
            EXPECT_FALSE(state.confirmed());
            // An emptied field counts as nothing typed, so the error goes away again.
            field->setProperty("text", QString());
            EXPECT_FALSE(error->isVisible());
            const QString word = LocaleModel::instance().translate(QStringLiteral("confirm_delete_account"));
            // The word of the current language is accepted in any case and with spaces around it.
            // Were it "delete", then "  DELETE " would confirm.
            field->setProperty("text", QStringLiteral("  ") + word.toUpper() + QStringLiteral(" "));
            EXPECT_TRUE(state.confirmed());
            EXPECT_FALSE(error->isVisible());
            QmlHarness::settle(20);
            EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
        }
    }
}

TEST_F(DeleteAccountDialogView, MarkupGoesToTheHtmlViewAndPlainTextStaysAsWritten)
{
    LocaleModel &locale = LocaleModel::instance();
    // The two texts as they stand now. They are merged back at the end, because the model is
    // shared and the replaced texts would show up in later tests.
    const LocaleModel::Translations before { { "acc_deletion_msg",
                                                 locale.translate("acc_deletion_msg", QString()) },
        { "confirm_delete_account_instruction",
            locale.translate("confirm_delete_account_instruction", QString()) } };
    struct Case
    {
        const char *message;
        const char *instruction;
        bool messageHtml;
        bool instructionHtml;
    };
    // The middle message has both < and > but no tag, so it has to count as plain text. Message
    // and instruction differ in two of the cases, which shows that each is judged on its own.
    const Case cases[] = {
        { "<b>All</b> your data goes.", "Type the word <i>below</i>.", true, true },
        { "1 < 2 & 3 > 2 is no markup", "<p>Type it</p>", false, true },
        { "<b>Gone</b>", "Plain words", true, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // Merged before the dialog is created, so the views are chosen from these texts on first
        // load.
        locale.mergeRemoteTranslations(locale.language(),
            { { "acc_deletion_msg", QString::fromUtf8(c.message) },
                { "confirm_delete_account_instruction", QString::fromUtf8(c.instruction) } });
        QmlWarningGuard guard;
        QmlHarness harness;
        DeleteAccountDialogState state;
        QObject *object = harness.create(QStringLiteral("DeleteAccountDialog"),
            { { QStringLiteral("dialogState"), QVariant::fromValue(&state) } });
        auto *dialog = qobject_cast<QQuickItem *>(object);
        ASSERT_NE(dialog, nullptr) << harness.lastErrors().toStdString();
        QmlHarness::settle(20);
        // Each text has one view for markup and one for plain text. The flags are paired with
        // their negation, so exactly one of the two has to be visible.
        const std::pair<const char *, bool> views[] = { { "delete_message_html", c.messageHtml },
            { "delete_message_text", !c.messageHtml }, { "delete_instruction_html", c.instructionHtml },
            { "delete_instruction_text", !c.instructionHtml } };
        for (const auto &[name, shown] : views) {
            QQuickItem *view = findNamed(dialog, QString::fromLatin1(name));
            ASSERT_NE(view, nullptr) << name;
            EXPECT_EQ(view->isVisible(), shown) << name;
        }
        // Qt::PlainText keeps the text item from detecting markup by itself; otherwise signs such
        // as < and & could be interpreted instead of shown.
        EXPECT_EQ(findNamed(dialog, QStringLiteral("delete_message_text"))->property("textFormat").toInt(),
            int(Qt::PlainText));
        if (!c.messageHtml)
            EXPECT_EQ(findNamed(dialog, QStringLiteral("delete_message_text"))->property("text").toString(),
                QString::fromUtf8(c.message));
        EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
    }
    locale.mergeRemoteTranslations(locale.language(), before);
}
} // namespace
