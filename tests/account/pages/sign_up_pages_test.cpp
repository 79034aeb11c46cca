/*
 * Checks the two sign-up steps, from the plain rules that pick a contact method up to the QML
 * pages and a full sign-up against the fake service. The code page sends a verification code and
 * the register page uses it together with a password, so a complete sign-up needs a code before
 * the second step can be submitted. Remote switches decide which methods are offered, and tests
 * that need them set them before building a state. The fixture shortens the timings and afterwards
 * resets the switches, captcha images and settings, which would otherwise outlive the test.
 */
#include "account/pages/account_manage_page_state.h"
#include "account/pages/register_page_state.h"
#include "account/pages/verify_code_page_state.h"
#include "account/verification_code.h"
#include "api/config_consts.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "platform/router.h"
#include "platform/router_route.h"
#include "shell/controls/phone_field_state.h"
#include "shell/theme/brand_theme.h"
#include "tests/account/account_fixture.h"
#include "tests/fake_service/config_endpoints.h"
#include "tests/fake_service/verification_store.h"
#include "tests/support/qml_harness.h"
#include "tests/support/qml_warning_guard.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace {
// Visits an item before its children and stops at the first match, so if a name occurs twice the
// outer or earlier item wins. Null input gives null, because qobject_cast passes it through.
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

class SignUpPages : public AccountFixture
{
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        // Applies to the register states built from here on and lets a whole resend countdown
        // finish within the 3 s that the tests wait for it.
        RegisterPageState::timing() = { std::chrono::milliseconds(10), std::chrono::milliseconds(20) };
    }
    void TearDown() override
    {
        // Assigning an empty value brings back the struct's defaults.
        RegisterPageState::timing() = {};
        // The fake service's values are cleared along with the local ones below, because remote()
        // writes to both.
        FakeRemoteConfig::reset();
        setDeviceRegionForTests(std::nullopt);
        captchaImages().clear();
        // Every key that a test sets through remote() has to be in this list; one left out would
        // stay set for the tests that follow.
        for (const char *key : { "phone_countries", "default_iso_code", "phone_register_status",
                 "username_register_status", "username_suggestion_status", "default_register_method" })
            ConfigConsts::remove(QString::fromLatin1(key));
        AppValues::setAppId(QStringLiteral("korvinet"));
        LocaleModel::instance().setLanguage(QStringLiteral("en"));
        resetBrandTheme();
        AccountFixture::TearDown();
    }

    // Serves several pages: the view name picks the QML component and the state goes in as a plain
    // QObject. A failed load is reported here and returns null, which callers check. The state is
    // not taken over.
    QQuickItem *load(QmlHarness &harness, const QString &view, QObject *state)
    {
        QObject *object
            = harness.create(view, { { QStringLiteral("pageState"), QVariant::fromValue(state) } });
        auto *item = qobject_cast<QQuickItem *>(object);
        EXPECT_NE(item, nullptr) << harness.lastErrors().toStdString();
        if (item) {
            item->setSize(QSizeF(420, 900));
            // Gives the page a place in the window's scene, on which focus, key events and scene
            // coordinates depend.
            item->setParentItem(harness.window()->contentItem());
        }
        QmlHarness::settle(60);
        return item;
    }

    FakeVerificationStore &codes() { return FakeVerificationStore::instance(); }
    // A remote value now and in every later configuration refresh.
    static void remote(const char *key, const char *value)
    {
        // The first write acts at once. The second is needed because a configuration refresh would
        // otherwise replace the value with what the fake service holds.
        ConfigConsts::set(QString::fromLatin1(key), QString::fromLatin1(value));
        FakeRemoteConfig::setValue(QString::fromLatin1(key), QString::fromLatin1(value));
    }
};

TEST_F(SignUpPages, BothPagesLoadWithoutWarningsInBothBrandsAndLanguages)
{
    // Phone and user name are both switched on, so that all three methods can be shown below.
    remote("phone_register_status", "true");
    remote("username_register_status", "1");
    for (const char *app : { "korvinet", "tesmo" }) {
        for (const char *lang : { "en", "zh_hans" }) {
            SCOPED_TRACE(std::string(app) + " " + lang);
            AppValues::setAppId(QString::fromLatin1(app));
            LocaleModel::instance().setLanguage(QString::fromLatin1(lang));
            resetBrandTheme();
            QmlWarningGuard guard;
            QmlHarness harness;
            VerifyCodePageState code(
                nullptr, CodeArgs { QStringLiteral("register"), QString(), QString(), {} });
            code.setUserModel(users.get());
            QQuickItem *codePage = load(harness, QStringLiteral("VerifyCodePage"), &code);
            ASSERT_NE(codePage, nullptr);
            EXPECT_NE(findNamed(codePage, QStringLiteral("verification_submit_button")), nullptr);
            // Changes the method on the open page, so a binding that fails while the fields are
            // swapped is caught by the guard too.
            for (const char *m : { "phone", "username", "email" }) {
                code.chooseMethod(QString::fromLatin1(m));
                QmlHarness::settle(20);
            }
            for (const char *m : { "email", "phone", "username" }) {
                RegisterArgs args;
                args.type = QStringLiteral("register");
                args.accType = QString::fromLatin1(m);
                args.name = QStringLiteral("new@example.invalid");
                args.username = QStringLiteral("new-user");
                // Each register page gets its own harness but shares the outer guard, so its
                // warnings count towards the same check.
                QmlHarness regHarness;
                RegisterPageState reg(nullptr, args);
                reg.setModels(users.get(), access.get());
                QQuickItem *regPage = load(regHarness, QStringLiteral("RegisterPage"), &reg);
                ASSERT_NE(regPage, nullptr);
                EXPECT_NE(findNamed(regPage, QStringLiteral("register_submit_button")), nullptr);
            }
            EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
        }
    }
}

// In the window as the app has it (below the simulation notice), both
// sign-up steps keep a margin on each side clear of the scroll bar, take
// presses right down to the window's bottom edge, and scroll their button
// fully into view.
TEST_F(SignUpPages, BothStepsKeepTheirEdgesClearAndClickable)
{
    remote("phone_register_status", "true");
    // Collects the bars by class name. inherits() follows the meta-object chain, so types derived
    // from the scroll bar in QML match too, and no private Qt header is needed.
    const auto scrollBars = [](QQuickItem *root) {
        QList<QQuickItem *> found;
        // Held in a std::function so that the lambda can call itself through the captured name.
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->inherits("QQuickScrollBar"))
                found << item;
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(root);
        return found;
    };
    // Returns the first Flickable in depth-first order, or null if there is none. The test scrolls
    // the form through it.
    const auto flickable = [](QQuickItem *root) -> QQuickItem * {
        std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *item) -> QQuickItem * {
            if (item->inherits("QQuickFlickable"))
                return item;
            for (QQuickItem *child : item->childItems())
                if (QQuickItem *found = walk(child))
                    return found;
            return nullptr;
        };
        return walk(root);
    };
    struct Row
    {
        const char *view;
        const char *type;
        const char *button;
    };
    // RegisterPage comes twice because its type may change which fields are shown, and with them
    // the height of the form.
    const Row rows[] = { { "VerifyCodePage", "register", "verification_submit_button" },
        { "RegisterPage", "register", "register_submit_button" },
        { "RegisterPage", "password", "register_submit_button" } };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.view) + " " + row.type);
        QmlWarningGuard guard;
        QmlHarness harness;
        // 420 by 696 is used again for the page's size, and its numbers return in the edge and
        // button checks below, so all of them have to change together.
        harness.window()->resize(420, 696);
        // Held as a QObject because the row decides which of two state classes is created.
        std::unique_ptr<QObject> state;
        if (QLatin1String(row.view) == QLatin1String("VerifyCodePage")) {
            auto *code = new VerifyCodePageState(
                nullptr, CodeArgs { QString::fromLatin1(row.type), QString(), QString(), {} });
            code->setUserModel(users.get());
            state.reset(code);
        } else {
            RegisterArgs args;
            args.type = QString::fromLatin1(row.type);
            args.accType = QStringLiteral("email");
            args.name = QStringLiteral("new@example.invalid");
            auto *reg = new RegisterPageState(nullptr, args);
            reg->setModels(users.get(), access.get());
            state.reset(reg);
        }
        QObject *object = harness.create(QString::fromLatin1(row.view),
            { { QStringLiteral("pageState"), QVariant::fromValue(state.get()) } });
        auto *page = qobject_cast<QQuickItem *>(object);
        ASSERT_NE(page, nullptr) << harness.lastErrors().toStdString();
        page->setParentItem(harness.window()->contentItem());
        page->setSize(QSizeF(420, 696));
        harness.window()->show();
        QmlHarness::settle(100);
        // Layouts arrange their children when the window polishes, before it draws.
        harness.window()->grabWindow();

        // Nothing takes the presses of the bottom strip but the page itself.
        for (QQuickItem *bar : scrollBars(page)) {
            // Only a horizontal bar can cover the bottom strip. A vertical one is expected and is
            // the reason for the margin on the right.
            if (bar->property("orientation").toInt() == Qt::Horizontal)
                EXPECT_FALSE(bar->isVisible()) << "a horizontal scroll bar lies over the bottom edge";
        }
        QQuickItem *scroller = flickable(page);
        ASSERT_NE(scroller, nullptr);
        // Starting at the Flickable's content item limits the edge check to what scrolls with the
        // form.
        QQuickItem *content = scroller->property("contentItem").value<QQuickItem *>();
        ASSERT_NE(content, nullptr);
        // Every field and the button keep clear of both edges; the scroll bar runs on the right.
        std::function<void(QQuickItem *)> checkEdges = [&](QQuickItem *item) {
            // Children of an invisible item are not visible either, so the whole branch can be
            // skipped.
            if (!item->isVisible())
                return;
            if (item->inherits("QQuickTextInput") || item->inherits("QQuickAbstractButton")) {
                // Positions are relative to the parent item, so boxes from different depths are
                // compared in scene coordinates. With a margin of 16 px in a width of 420 they
                // have to lie between 16 and 404.
                const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
                EXPECT_GE(box.left(), 16.0)
                    << item->metaObject()->className() << " " << item->objectName().toStdString();
                EXPECT_LE(box.right(), 420.0 - 16.0)
                    << item->metaObject()->className() << " " << item->objectName().toStdString();
            }
            for (QQuickItem *child : item->childItems())
                checkEdges(child);
        };
        checkEdges(content);
        // Scrolled to the end, the button shows whole and takes a press near the bottom edge.
        const qreal end = qMax(0.0, scroller->property("contentHeight").toReal() - scroller->height());
        // end is the part of the content that does not fit. A content height of 900 in a view of
        // 696 gives 204, while content that fits gives 0 through qMax and not a negative offset.
        scroller->setProperty("contentY", end);
        QmlHarness::settle(50);
        QQuickItem *button = findNamed(page, QString::fromLatin1(row.button));
        ASSERT_NE(button, nullptr);
        // Measured after scrolling, so the box is where the button really appears in the window.
        // It has to lie wholly between 0 and 696.
        const QRectF shown = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        EXPECT_LE(shown.bottom(), 696.0) << "the button is cut off";
        EXPECT_GE(shown.top(), 0.0);
        // Optional pictures: with KORV_SHOTS set to a folder, each row saves one there, for
        // example RegisterPage_password.png. Without the variable this block is skipped and the
        // checks are the same.
        const QString folder = qEnvironmentVariable("KORV_SHOTS");
        if (!folder.isEmpty()) {
            QmlHarness::settle(200);
            harness.window()->grabWindow().save(
                folder + QStringLiteral("/%1_%2.png").arg(QLatin1String(row.view), QLatin1String(row.type)));
        }
        EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
    }
}

TEST_F(SignUpPages, ThePagesFollowALanguageChangeWhileOpen)
{
    LocaleModel &locale = LocaleModel::instance();
    RegisterArgs regArgs;
    regArgs.type = QStringLiteral("register");
    regArgs.name = QStringLiteral("new@example.invalid");
    // One case per text to watch. make builds a new state on each call and passes ownership to the
    // caller, and the same page can appear in several cases with different properties.
    struct Case
    {
        const char *name;
        const char *view;
        std::function<QObject *()> make;
        // The item, its property and the key whose translation it shows.
        const char *item;
        const char *property;
        const char *key;
    };
    const Case cases[] = {
        { "verification code", "VerifyCodePage",
            [&]() -> QObject * {
                auto *state = new VerifyCodePageState(
                    nullptr, CodeArgs { QStringLiteral("register"), QString(), QString(), {} });
                state->setUserModel(users.get());
                return state;
            },
            "verification_submit_button", "label", "code_send" },
        { "sign-up", "RegisterPage",
            [&]() -> QObject * {
                auto *state = new RegisterPageState(nullptr, regArgs);
                state->setModels(users.get(), access.get());
                return state;
            },
            "register_submit_button", "label", "register" },
        { "account management", "AccountManagePage",
            [&]() -> QObject * {
                auto *state = new AccountManagePageState(nullptr);
                state->setUserModel(users.get());
                // A handler that does nothing. The test signs nobody in and looks at the page just
                // for its texts.
                state->setAccountRequired([] {});
                return state;
            },
            "confirm_change_button", "label", "confirm_change" },
        { "account management title", "AccountManagePage",
            [&]() -> QObject * {
                auto *state = new AccountManagePageState(nullptr);
                state->setUserModel(users.get());
                state->setAccountRequired([] {});
                return state;
            },
            "", "titleText", "account_manage_title" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case before ended in Chinese, so each one starts again from English.
        locale.setLanguage(QStringLiteral("en"));
        QmlWarningGuard guard;
        // The state outlives the harness and the page it owns.
        std::unique_ptr<QObject> state(c.make());
        QmlHarness harness;
        QQuickItem *page = load(harness, QString::fromLatin1(c.view), state.get());
        ASSERT_NE(page, nullptr);
        // An empty item name means that the property sits on the page itself, as with titleText.
        QQuickItem *item = *c.item ? findNamed(page, QString::fromLatin1(c.item)) : page;
        ASSERT_NE(item, nullptr);
        const QString english = locale.translate(QString::fromLatin1(c.key));
        EXPECT_EQ(item->property(c.property).toString(), english);
        // Another language, announced the way the model tells its listeners.
        locale.setLanguage(QStringLiteral("zh_hans"));
        Q_EMIT locale.changed();
        const QString chinese = locale.translate(QString::fromLatin1(c.key));
        // If the key had the same text in both languages, the last comparison would pass without
        // any update of the page, so the test stops here.
        ASSERT_NE(chinese, english);
        QmlHarness::settle(20);
        EXPECT_EQ(item->property(c.property).toString(), chinese);
        EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
    }
    // The fixture resets the language of the model; this separate value is not part of its
    // teardown.
    AppValues::setCurrentLanguage(QStringLiteral("en"));
}

TEST_F(SignUpPages, TheCodeMethodRuleFollowsTheSwitchesAndTexts)
{
    // Phone comes first when its switch is on. Next comes a given user name, if that switch is on,
    // and then a given address. The default method matters only when both texts are empty, and a
    // default of "phone" ends as email while phone is off. The fourth case shows the address
    // winning over a default of "username".
    const struct
    {
        bool usePhone;
        bool usernameOn;
        const char *username;
        const char *email;
        const char *defaultMethod;
        const char *expected;
    } cases[] = {
        { true, true, "u", "e", "", "phone" },
        { false, false, "user", "", "username", "email" },
        { false, true, "user", "a@b.cd", "", "username" },
        { false, true, "", "a@b.cd", "username", "email" },
        { false, true, "", "", "username", "username" },
        { false, true, "", "", "phone", "email" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(codeMethodRule({ c.usePhone, c.usernameOn, QString::fromLatin1(c.username),
                      QString::fromLatin1(c.email), QString::fromLatin1(c.defaultMethod) }),
            QString::fromLatin1(c.expected));
}

TEST_F(SignUpPages, RegisterMethodIsFixedThenCorrectedOnce)
{
    RegisterArgs passSet;
    passSet.type = QStringLiteral("pass_set");
    passSet.accType = QStringLiteral("phone");
    // For "pass_set" the account type is not followed: "phone" is given, email comes out.
    EXPECT_EQ(registerInitialMethod(passSet), QStringLiteral("email"));
    RegisterArgs phone;
    phone.type = QStringLiteral("register");
    phone.phone
        = PhoneNumber { QStringLiteral("+8613911112222"), QStringLiteral("+86"), QStringLiteral("CN") };
    // The account type is empty here; the number in the arguments is enough to choose phone.
    EXPECT_EQ(registerInitialMethod(phone), QStringLiteral("phone"));
    phone.username = QStringLiteral("someone");
    // The number is removed so that the user name is the only hint left. Which of the two would
    // win together is not checked.
    phone.phone.reset();
    EXPECT_EQ(registerInitialMethod(phone), QStringLiteral("username"));

    // The second step replaces a method that is not available. Phone stays if its switch is on;
    // otherwise it turns into the user name, provided that switch is on and a name is given, and
    // failing that into email. A user name turns into email when its switch is off, and for
    // "pass_set" even when it is on. Email stays as it is.
    const struct
    {
        const char *method;
        const char *type;
        bool phoneOn;
        bool usernameOn;
        const char *username;
        const char *expected;
    } cases[] = {
        { "phone", "register", true, false, "", "phone" },
        { "phone", "register", false, true, "someone", "username" },
        { "phone", "register", false, true, "", "email" },
        { "username", "register", true, false, "someone", "email" },
        { "username", "pass_set", true, true, "someone", "email" },
        { "email", "register", true, true, "", "email" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(registerSettledMethod(QString::fromLatin1(c.method), QString::fromLatin1(c.type), c.phoneOn,
                      c.usernameOn, QString::fromLatin1(c.username)),
            QString::fromLatin1(c.expected));
}

TEST_F(SignUpPages, PhoneOnChangeReportsNationalDigitsAndKeepsTheDialCodeOut)
{
    // The field starts with a country and a dial code but no number, so the first report comes
    // from typing.
    PhoneFieldState field(
        PhoneNumber { std::nullopt, QStringLiteral("+86"), QStringLiteral("CN") }, { "CN", "US" }, true);
    QList<PhoneNumber> reports;
    QObject::connect(&field, &PhoneFieldState::reported, [&reports](const PhoneNumber &n) { reports << n; });
    // The arguments are the new text and the caret position in it, here behind the third digit.
    field.textEdited(QStringLiteral("139"), 3);
    ASSERT_EQ(reports.size(), 1);
    // A report joins the dial code to the typed digits: "139" becomes "+86139".
    EXPECT_EQ(reports.last().phoneNumber, QStringLiteral("+86139"));
    field.textEdited(QStringLiteral("13911112222"), 11);
    EXPECT_EQ(reports.last().phoneNumber, QStringLiteral("+8613911112222"));
    EXPECT_EQ(reports.last().isoCode, QStringLiteral("CN"));
    // The whole number without "+": only the field's own number follows.
    field.textEdited(QStringLiteral("8613911112222"), 13);
    // The count stays at 2, so this edit was not reported. Without a plus sign the leading 86 is
    // taken as part of the national number, and current() puts the dial code in front of it, which
    // is why 86 appears twice.
    EXPECT_EQ(reports.size(), 2);
    EXPECT_EQ(field.text(), QStringLiteral("8613911112222"));
    EXPECT_EQ(field.current().phoneNumber, QStringLiteral("+868613911112222"));
    // Text with the dial code: the code leaves the text, the caret stays
    // with the digits before it.
    field.textEdited(QStringLiteral("+86 139 1111 2222"), 7);
    EXPECT_EQ(reports.size(), 3);
    // The dial code and the spaces are gone: "+86 139 1111 2222" leaves "13911112222".
    EXPECT_EQ(field.text(), QStringLiteral("13911112222"));
    EXPECT_EQ(field.caret(), 0);
    EXPECT_EQ(reports.last().phoneNumber, QStringLiteral("+8613911112222"));
}

TEST_F(SignUpPages, InitialNumberAndCountryOrder)
{
    // BU is the withdrawn country code that was replaced by MM, so the region has to be translated
    // before use. The result need not be in the configured list, which holds just CN.
    setDeviceRegionForTests(QStringLiteral("BU"));
    EXPECT_EQ(initialPhoneNumber(std::nullopt, { "CN" }).isoCode, QStringLiteral("MM"));
    // The remote default beats the device region, which is still BU, and is turned into upper
    // case.
    remote("default_iso_code", "hk");
    EXPECT_EQ(initialPhoneNumber(std::nullopt, { "CN" }).isoCode, QStringLiteral("HK"));
    const PhoneNumber us { QStringLiteral("+12025550100"), QStringLiteral("+1"), QStringLiteral("US") };
    // A given number is kept only if its country is offered. US is not among CN and JP, so the
    // number is dropped and an empty one for CN takes its place, although the remote default still
    // says hk.
    EXPECT_EQ(initialPhoneNumber(us, { "CN", "JP" }),
        (PhoneNumber { std::nullopt, QStringLiteral("+86"), QStringLiteral("CN") }));
    // With US in the list the same number comes back unchanged.
    EXPECT_EQ(initialPhoneNumber(us, { "US" }), us);

    // The setting separates the codes with a bar, and the field's list keeps their order.
    remote("phone_countries", "US|CN|JP");
    PhoneFieldState field(us, configuredPhoneCountries(), true);
    QStringList order;
    for (int row = 0; row < field.countries()->rowCount(); ++row)
        order << field.countries()->data(field.countries()->index(row), PhoneCountryList::IsoRole).toString();
    EXPECT_EQ(order, (QStringList { "US", "CN", "JP" }));
    // Without preferred codes France sorts before Germany although DE comes before FR, so the
    // country code is not the key. Naming DE as preferred moves Germany to the front.
    const PhoneCountryList::Country a { "FR", "+33", "France" }, b { "DE", "+49", "Germany" };
    EXPECT_LT(comparePhoneCountries(a, b, {}), 0);
    EXPECT_GT(comparePhoneCountries(a, b, { "DE" }), 0);
}

TEST_F(SignUpPages, UpperCaseTypedIntoTheUserNameFieldTurnsLower)
{
    QmlWarningGuard guard;
    QmlHarness harness;
    // With this switch on, the "x" passed in counts as a user name, so the page opens on that
    // field with the text already in it.
    remote("username_register_status", "on");
    VerifyCodePageState state(
        nullptr, CodeArgs { QStringLiteral("register"), QStringLiteral("x"), QString(), {} });
    state.setUserModel(users.get());
    QQuickItem *page = load(harness, QStringLiteral("VerifyCodePage"), &state);
    // The method is settled during the asynchronous set-up, so the field is looked up only after
    // it is done.
    ASSERT_TRUE(waitUntil([&] { return state.setUpDone(); }, 3000));
    QmlHarness::settle(20);
    ASSERT_EQ(state.method(), QStringLiteral("username"));
    auto *field = findNamed(page, QStringLiteral("username_field"))->property("field").value<QQuickItem *>();
    harness.window()->requestActivate();
    field->forceActiveFocus();
    // Puts the caret behind the x, so both letters are appended and the final position is known to
    // be 3.
    field->setProperty("cursorPosition", 1);
    QTest::keyClick(harness.window(), Qt::Key_A, Qt::ShiftModifier);
    QTest::keyClick(harness.window(), Qt::Key_B, Qt::ShiftModifier);
    QmlHarness::settle(20);
    // Lowering the case rewrites the text, which could move the caret. Position 3 shows that it
    // stayed behind the last letter.
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("xab"));
    EXPECT_EQ(field->property("cursorPosition").toInt(), 3);
    EXPECT_EQ(state.usernameText(), QStringLiteral("xab"));
    // The mark distinguishes typed text from the contact that the page was opened with.
    EXPECT_TRUE(state.inputEdited());
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

TEST_F(SignUpPages, AnUneditedContactGoesOnWithoutASecondRequest)
{
    VerifyCodePageState state(nullptr,
        CodeArgs { QStringLiteral("register"), QStringLiteral("new@example.invalid"), QString(), {} });
    state.setUserModel(users.get());
    ASSERT_TRUE(waitUntil([&] { return state.setUpDone(); }, 3000));
    EXPECT_EQ(state.method(), QStringLiteral("email"));
    EXPECT_EQ(state.sendLabel(), LocaleModel::instance().translate(QStringLiteral("code_send")));
    run(state.submitFlow());
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v3/send_verification/signup")), 1);
    // The label goes with the contact: once a code has been sent to it, the button offers the next
    // step and a further submit makes no request.
    EXPECT_EQ(state.sendLabel(), LocaleModel::instance().translate(QStringLiteral("next_step")));
    run(state.submitFlow());
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v3/send_verification/signup")), 1);
    // An edit back to the same text sends again.
    state.setEmailText(QStringLiteral("new@example.invali"));
    state.setEmailText(QStringLiteral("new@example.invalid"));
    run(state.submitFlow());
    // It matters that an edit took place, not that the text ends up different: the count goes from
    // 1 to 2.
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v3/send_verification/signup")), 2);
    // "over limit" goes on without a dialog; another failure shows one and
    // marks the contact.
    const qsizetype dialogs = presenter.shown.size();
    codes().setSendReason(QStringLiteral("over limit"));
    // A new address is needed here, because one that already counts as sent to would cause no
    // request that the store could refuse.
    state.setEmailText(QStringLiteral("other@example.invalid"));
    QSignalSpy failed(&state, &VerifyCodePageState::failed);
    run(state.submitFlow());
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_EQ(presenter.shown.size(), dialogs);
    codes().setSendReason(QStringLiteral("sms server timeout"));
    // The same address is submitted again and does cause a request, so going on after "over limit"
    // did not mark it as sent.
    run(state.submitFlow());
    EXPECT_EQ(failed.size(), 1);
    // The result is optional: false means that sending was tried and failed, which is not the same
    // as having no entry.
    EXPECT_EQ(state.sentTo(QStringLiteral("other@example.invalid")), std::optional(false));
    // The busy mark has to be cleared after a failure too, or the page would go on looking
    // occupied.
    EXPECT_FALSE(state.busy());
}

TEST_F(SignUpPages, SuggestionsLoadOnceAndAFailureFallsBackSilently)
{
    remote("username_register_status", "true");
    // Suggestions have a switch of their own besides the one for the user name method.
    remote("username_suggestion_status", "true");
    VerifyCodePageState state(nullptr, CodeArgs { QStringLiteral("register"), QString(), QString(), {} });
    state.setUserModel(users.get());
    ASSERT_TRUE(waitUntil([&] { return state.setUpDone(); }, 3000));
    // The phone switch is not set here, so phone is missing from the methods.
    EXPECT_EQ(state.methods(), (QStringList { "email", "username" }));
    run(state.chooseMethodFlow(QStringLiteral("username")));
    EXPECT_EQ(state.usernameSuggestions().size(), 2);
    // The first suggestion is selected as soon as the list arrives and serves as the contact
    // without any typing.
    EXPECT_EQ(state.selectedSuggestion(), codes().suggestions().first());
    EXPECT_EQ(state.contactValue(), codes().suggestions().first());
    // Leaves the method and comes back. The loaded list is kept, so the number of requests stays
    // at 1.
    run(state.chooseMethodFlow(QStringLiteral("email")));
    run(state.chooseMethodFlow(QStringLiteral("username")));
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v3/username/suggestion")), 1);

    // A new state is needed, because the first one already has its suggestions and would not ask
    // again.
    VerifyCodePageState failing(nullptr, CodeArgs { QStringLiteral("register"), QString(), QString(), {} });
    failing.setUserModel(users.get());
    ASSERT_TRUE(waitUntil([&] { return failing.setUpDone(); }, 3000));
    // Set before the method is chosen, since choosing it is what asks for the list.
    codes().setSuggestionReason(QStringLiteral("busy"));
    QSignalSpy failed(&failing, &VerifyCodePageState::failed);
    run(failing.chooseMethodFlow(QStringLiteral("username")));
    EXPECT_EQ(failing.method(), QStringLiteral("username"));
    // With no list to choose from, the page turns to a name typed by the user, and no failure is
    // signalled.
    EXPECT_TRUE(failing.customUsername());
    EXPECT_TRUE(failed.isEmpty());
}

TEST_F(SignUpPages, ResendCountsDownAndOverLimitKeepsCounting)
{
    RegisterArgs args;
    args.type = QStringLiteral("register");
    args.accType = QStringLiteral("email");
    args.name = QStringLiteral("new@example.invalid");
    RegisterPageState state(nullptr, args);
    state.setModels(users.get(), access.get());
    EXPECT_EQ(state.countdown(), 0);
    run(state.resendFlow());
    // Only the range is checked: with the shortened steps, some may have passed by the time this
    // is read.
    EXPECT_GT(state.countdown(), 0);
    EXPECT_LE(state.countdown(), RegisterPageState::kCountdown);
    EXPECT_TRUE(waitUntil([&] { return state.countdown() == 0; }, 3000));
    // At zero the label loses its number and is the plain resend text again.
    EXPECT_EQ(state.resendLabel(), LocaleModel::instance().translate(QStringLiteral("code_resend")));

    codes().setSendReason(QStringLiteral("over limit"));
    QSignalSpy failed(&state, &RegisterPageState::resendFailed);
    // The first countdown has run out by now, so the value checked below comes from this attempt.
    run(state.resendFlow());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.first().first().toString(),
        LocaleModel::instance().translate(QStringLiteral("code_over_limit")));
    // "over limit" is reported as a failure and still starts the wait, unlike the server error
    // further down, which leaves the countdown at 0.
    EXPECT_GT(state.countdown(), 0);
    EXPECT_TRUE(waitUntil([&] { return state.countdown() == 0; }, 3000));
    codes().setSendReason(QStringLiteral("email server timeout"));
    run(state.resendFlow());
    EXPECT_EQ(state.countdown(), 0);
}

TEST_F(SignUpPages, ReferralAndConsentFollowTheirArguments)
{
    // The link parameter u supplies the referral when the arguments have none.
    AppValues::setInstallLinkParams({ { QStringLiteral("u"), QStringLiteral("LINKREF") } });
    RegisterArgs args;
    args.type = QStringLiteral("register");
    RegisterPageState fromLink(nullptr, args);
    EXPECT_EQ(fromLink.referral(), QStringLiteral("LINKREF"));
    // Consent is on unless the arguments turn it off.
    EXPECT_TRUE(fromLink.newsletter());
    // The argument wins over the link parameter, which is still set at this point.
    args.referral = QStringLiteral("ARG");
    args.sub = false;
    RegisterPageState fromArgs(nullptr, args);
    EXPECT_EQ(fromArgs.referral(), QStringLiteral("ARG"));
    EXPECT_FALSE(fromArgs.newsletter());
    // The parameters are global and not part of this fixture's teardown, so the test clears them
    // itself.
    AppValues::setInstallLinkParams({});
}

TEST_F(SignUpPages, ASignUpFromTheCodePageEndsSignedIn)
{
    const QString name = QStringLiteral("fresh@example.invalid");
    VerifyCodePageState code(
        nullptr, CodeArgs { QStringLiteral("register"), name, QStringLiteral("login"), {} });
    code.setUserModel(users.get());
    ASSERT_TRUE(waitUntil([&] { return code.setUpDone(); }, 3000));
    // Sends the code. codeFor() below reads it from the fake store, where a user would read it
    // from the mail.
    run(code.submitFlow());
    RegisterArgs args;
    args.type = QStringLiteral("register");
    args.accType = QStringLiteral("email");
    args.name = name;
    // Here no router is given, so the origin cannot lead to any navigation; the last test covers
    // that part.
    args.prev = QStringLiteral("login");
    RegisterPageState reg(nullptr, args);
    reg.setModels(users.get(), access.get());
    reg.setAnalytics(&analytics);
    reg.setCode(codes().codeFor(name));
    reg.setPassword(QStringLiteral("secret-9"));
    QSignalSpy finished(&reg, &RegisterPageState::finished);
    run(reg.submitFlow());
    EXPECT_EQ(finished.size(), 1);
    EXPECT_TRUE(users->isSignedIn());
    EXPECT_TRUE(users->isNewUser());
    EXPECT_FALSE(reg.busy());
    // The credentials are stored under "username" and "password", the same keys from which the
    // login page fills in its form.
    EXPECT_EQ(run(secureRead(QStringLiteral("username"))), name);
    EXPECT_EQ(run(secureRead(QStringLiteral("password"))), QStringLiteral("secret-9"));
}
} // namespace

namespace {
TEST_F(SignUpPages, ACaptchaThatDoesNotDecodeShowsThePlaceholderAndCodesTakeDigitsOnly)
{
    RegisterArgs args;
    args.type = QStringLiteral("register");
    args.accType = QStringLiteral("username");
    args.username = QStringLiteral("swift-otter-21");
    RegisterPageState state(nullptr, args);
    // No image is stored for this user name yet, and that gives an empty text.
    EXPECT_TRUE(state.captchaImage().isEmpty());
    // Images are kept by user name and looked up on each call, so an insert takes effect without
    // telling the state.
    captchaImages().insert(args.username, QStringLiteral("%%% not base64 %%%"));
    // Text that cannot be decoded is treated like a missing image, so the page has one condition
    // to test for its placeholder.
    EXPECT_TRUE(state.captchaImage().isEmpty());
    captchaImages().insert(args.username,
        QString::fromLatin1(FakeVerificationStore::captchaPng(QStringLiteral("123456")).toBase64()));
    // A usable picture comes back as a data URL, which a QML image can take as its source
    // directly.
    EXPECT_TRUE(state.captchaImage().startsWith(QStringLiteral("data:image/png;base64,")));
    state.setCode(QStringLiteral("12ab34"));
    // Letters are dropped wherever they stand and the digits close up: "12ab34" gives "1234".
    EXPECT_EQ(state.code(), QStringLiteral("1234"));
}
} // namespace

namespace {
// After a sign-up that came from the sign-in page, the pages down to and
// including the sign-in page are gone.
TEST_F(SignUpPages, ASignUpFromTheSignInPageLeavesPastIt)
{
    Router::Options options;
    RouterRoute home = plainRoute(QStringLiteral("/"), QStringLiteral("home"));
    // As children of the route at "/", these pages have the locations /login, /code and /register.
    home.children = { plainRoute(QStringLiteral("login"), QStringLiteral("login")),
        plainRoute(QStringLiteral("code"), QStringLiteral("code")),
        plainRoute(QStringLiteral("register"), QStringLiteral("register")) };
    options.routes = { RouterRoute::shell(plainPage(QStringLiteral("shell")), { home }) };
    options.errorBuilder = plainPage(QStringLiteral("error"));
    Router router(options);
    router.setMounted(true);
    router.start();
    // go() sets the base, and the pushes then stack the sign-in, code and register pages on it in
    // the order of a real sign-up.
    router.go(QStringLiteral("/"));
    for (const char *location : { "/login", "/code", "/register" })
        router.push(QString::fromLatin1(location));
    settle(20);
    // Confirms the starting point. Had the pushes failed, the location could already be "/" and
    // the last check would prove nothing.
    ASSERT_EQ(router.location(), QStringLiteral("/register"));

    const QString name = QStringLiteral("fresh@example.invalid");
    // Issues a code straight from the store, so the code page's own flow is not needed here.
    const QString code = FakeVerificationStore::instance().issue(name);
    RegisterArgs args;
    args.type = QStringLiteral("register");
    args.accType = QStringLiteral("email");
    args.name = name;
    // Tells the register state where the sign-up began. This is what makes it leave past the
    // sign-in page.
    args.prev = QStringLiteral("login");
    RegisterPageState reg(&router, args);
    reg.setModels(users.get(), access.get());
    reg.setCode(code);
    reg.setPassword(QStringLiteral("secret-9"));
    run(reg.submitFlow());
    EXPECT_TRUE(users->isSignedIn());
    // Closing just the register page would leave /code, and stopping at the sign-in page would
    // leave /login.
    EXPECT_EQ(router.location(), QStringLiteral("/"));
}
} // namespace
