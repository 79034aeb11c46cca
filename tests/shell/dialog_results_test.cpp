/*
 * Opens the shared dialogs in a window and checks how they look and answer. A test fills in a
 * state object, hands it to DialogHost::show under the name of its QML dialog, lets the event loop
 * settle, clicks parts by object name and then waits for the returned task. The task yields true
 * after the dismiss or confirm button and an invalid QVariant when the dialog was closed in
 * another way. Tests of pure state logic open no dialog and read the state directly. Tests that
 * switch the brand set it back before they end.
 */
#include "core/app_values.h"
#include "shell/dialogs/account_required.h"
#include "shell/dialogs/app_dialog_state.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/dialogs/shared_texts.h"
#include "shell/theme/brand_theme.h"
#include "tests/shell/dialog_fixture.h"
#include "tests/shell/shell_test_print.h"

#include <QCoroTask>
#include <QSignalSpy>

namespace {

using DialogResults = DialogFixture;

// The caller gets a bare pointer and passes it to DialogHost::show; none of the tests deletes it
// afterwards. The close button is off unless asked for.
PopupDialogState *messageDialog(bool closeButton = false)
{
    auto *state = new PopupDialogState;
    state->setTitle(QStringLiteral("Title"));
    state->setMessage(QStringLiteral("Something happened."));
    state->setCloseButton(closeButton);
    return state;
}

TEST_F(DialogResults, PopupDialogAnswersTrueOnlyForItsDismissButton)
{
    struct Way
    {
        const char *name;
        std::function<void(DialogResults &)> close;
        QVariant expected;
    };
    const Way ways[] = {
        { "dismiss button", [](DialogResults &t) { t.click(QStringLiteral("popup_dismiss_button")); }, true },
        { "close button", [](DialogResults &t) { t.click(QStringLiteral("popup_close_button")); },
            QVariant() },
        { "tap outside", [](DialogResults &t) { t.clickOutside(); }, QVariant() },
        { "escape", [](DialogResults &t) { t.pressEscape(); }, QVariant() },
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        // A new state for each way, since the earlier dialog has been closed. The close button is
        // turned on so that the second row has something to click.
        auto task = DialogHost::instance().show(QStringLiteral("PopupDialog"), messageDialog(true));
        QmlHarness::settle(30);
        ASSERT_EQ(open(), 1);
        way.close(*this);
        EXPECT_EQ(open(), 0);
        const QVariant result = QCoro::waitFor(task);
        EXPECT_EQ(result, way.expected);
        // An invalid QVariant means no answer, which is not the same as false, so validity is
        // compared on its own as well.
        EXPECT_EQ(result.isValid(), way.expected.isValid());
    }
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

TEST_F(DialogResults, AppDialogConfirmsOnlyWhenItsCheckAllows)
{
    bool allow = false;
    auto *state = new AppDialogState;
    state->setTitle(QStringLiteral("Delete?"));
    state->setContentTexts({ QStringLiteral("This cannot be undone.") });
    state->setShowCancel(true);
    // The check reads allow by reference when the button is clicked, so the same open dialog
    // refuses the first click and accepts the second.
    state->setConfirmCheck([&] { return allow; });
    auto task = DialogHost::instance().show(QStringLiteral("AppDialog"), state);
    QmlHarness::settle(30);
    click(QStringLiteral("confirm_delete_button"));
    EXPECT_EQ(open(), 1) << "a refused confirm leaves the dialog open";
    allow = true;
    click(QStringLiteral("confirm_delete_button"));
    EXPECT_EQ(open(), 0);
    EXPECT_EQ(QCoro::waitFor(task), QVariant(true));

    const std::function<void(DialogResults &)> others[] = {
        [](DialogResults &t) { t.click(QStringLiteral("cancel_button")); },
        [](DialogResults &t) { t.clickOutside(); },
    };
    // Neither content nor a confirm check is set here. With no content texts the gap that goes
    // with them must be absent, and both ways out must leave the task without an answer.
    for (const auto &close : others) {
        auto *plain = new AppDialogState;
        plain->setTitle(QStringLiteral("Sure?"));
        plain->setShowCancel(true);
        auto next = DialogHost::instance().show(QStringLiteral("AppDialog"), plain);
        QmlHarness::settle(30);
        EXPECT_FALSE(shown(QStringLiteral("contentGap")));
        close(*this);
        EXPECT_EQ(open(), 0);
        EXPECT_FALSE(QCoro::waitFor(next).isValid());
    }
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

TEST_F(DialogResults, ParagraphsTitleAndSeparators)
{
    struct Case
    {
        const char *name;
        QString title;
        QString message;
        QStringList extra;
        // The message, if not empty, followed by the extra paragraphs. Separators stand between
        // paragraphs, so there is one fewer: three extras and an empty message give 3 and 2, while
        // no paragraph at all gives 0 and 0.
        int paragraphs;
        int separators;
    };
    const Case cases[] = {
        { "nothing", QString(), QString(), {}, 0, 0 },
        { "one", QStringLiteral("T"), QStringLiteral("one"), {}, 1, 0 },
        { "two", QStringLiteral("T"), QStringLiteral("one"), { QStringLiteral("two") }, 2, 1 },
        { "extra only", QString(), QString(),
            { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }, 3, 2 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *state = new PopupDialogState;
        state->setTitle(c.title);
        state->setMessage(c.message);
        state->setExtraParagraphs(c.extra);
        EXPECT_EQ(state->paragraphs().size(), c.paragraphs);
        auto task = DialogHost::instance().show(QStringLiteral("PopupDialog"), state);
        QmlHarness::settle(30);
        EXPECT_EQ(shown(QStringLiteral("popupTitle")), !c.title.isEmpty());
        EXPECT_EQ(shown(QStringLiteral("popupParagraphs")), c.paragraphs > 0);
        int separators = 0;
        // find stops at the first hit, so counting needs its own walk. isVisible() also takes
        // hidden parents into account, so a separator in a hidden part is not counted.
        std::function<void(QQuickItem *)> count = [&](QQuickItem *item) {
            if (item->objectName() == QLatin1String("paragraphSeparator") && item->isVisible())
                ++separators;
            for (QQuickItem *child : item->childItems())
                count(child);
        };
        count(harness.window()->contentItem());
        EXPECT_EQ(separators, c.separators);
        // The dismiss button must be there even when title and paragraphs are both empty.
        click(QStringLiteral("popup_dismiss_button"));
        EXPECT_EQ(QCoro::waitFor(task), QVariant(true));
    }
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

TEST_F(DialogResults, HtmlParagraphsAreDetectedByClosingTags)
{
    PopupDialogState state;
    state.setMessage(QStringLiteral("<b>bold</b> text"));
    // A lone less-than sign must not count as markup: the first extra text has one but no closing
    // tag and stays plain, while the message and the last text do have closing tags. The message
    // comes first in the list, then the extras in order.
    state.setExtraParagraphs({ QStringLiteral("1 < 2 and plain"), QStringLiteral("<p class=\"x\">a</p>") });
    const QVariantList p = state.paragraphs();
    ASSERT_EQ(p.size(), 3);
    EXPECT_TRUE(p[0].toMap().value(QStringLiteral("html")).toBool());
    EXPECT_FALSE(p[1].toMap().value(QStringLiteral("html")).toBool());
    EXPECT_TRUE(p[2].toMap().value(QStringLiteral("html")).toBool());
}

TEST_F(DialogResults, DoNotShowAgainRow)
{
    // Absent unless label, value and handler are all given.
    for (int missing = 0; missing < 3; ++missing) {
        // Each pass leaves one of the three out: the label at 0, the value at 1, the handler at 2.
        PopupDialogState state;
        if (missing != 0)
            state.setCheckboxLabel(QStringLiteral("Don't show again"));
        if (missing != 1)
            state.setCheckboxValue(false);
        if (missing != 2)
            state.setCheckboxHandler([](bool) {});
        EXPECT_FALSE(state.hasCheckbox()) << missing;
    }

    QList<bool> reported;
    auto *state = messageDialog();
    state->setCheckboxLabel(QStringLiteral("Don't show again"));
    // false counts as a value that was set, so the row appears, in its off state.
    state->setCheckboxValue(false);
    state->setCheckboxHandler([&](bool v) { reported << v; });
    auto task = DialogHost::instance().show(QStringLiteral("PopupDialog"), state);
    QmlHarness::settle(30);
    ASSERT_TRUE(shown(QStringLiteral("popupCheckboxRow")));
    // The first click turns false into true and the second turns it back, which gives the two
    // reported values. The invalid QVariant after them must not add a third.
    click(QStringLiteral("popupCheckboxRow"));
    click(QStringLiteral("popupCheckboxRow"));
    state->checkboxReported(QVariant()); // a change without a value
    EXPECT_EQ(reported, (QList<bool> { true, false }));
    EXPECT_EQ(open(), 1) << "the row never closes the dialog";
    click(QStringLiteral("popup_dismiss_button"));
    EXPECT_EQ(QCoro::waitFor(task), QVariant(true));
}

TEST_F(DialogResults, CustomContentReplacesEverythingButTheCloseButton)
{
    // Lives on the stack of the test, so the dialog that uses it has to be closed before the
    // function returns.
    QQmlComponent custom(&harness.engine());
    custom.setData("import QtQuick\nText { objectName: \"mine\"; text: \"custom\" }\n", QUrl());
    auto *state = messageDialog(true);
    state->setProperty("customContent", QVariant::fromValue(&custom));
    auto task = DialogHost::instance().show(QStringLiteral("PopupDialog"), state);
    QmlHarness::settle(30);
    EXPECT_TRUE(shown(QStringLiteral("mine")));
    EXPECT_TRUE(shown(QStringLiteral("popup_close_button")));
    EXPECT_FALSE(shown(QStringLiteral("popup_dismiss_button")));
    // The state does have a title, so its absence shows that the custom content took its place.
    EXPECT_FALSE(shown(QStringLiteral("popupTitle")));
    click(QStringLiteral("popup_close_button"));
    EXPECT_FALSE(QCoro::waitFor(task).isValid());
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

// The account-required dialog blurs the page stack that lies beside its
// dialog layer, and nothing when there is none.
TEST_F(DialogResults, TheAccountRequiredDialogBlursThePageStackBesideIt)
{
    for (const bool withStack : { false, true }) {
        SCOPED_TRACE(withStack);
        // Declared outside the if, so that the item lives until the dialog over it has been closed
        // and goes away at the end of the pass.
        std::unique_ptr<QQuickItem> stack;
        if (withStack) {
            stack = std::make_unique<QQuickItem>(harness.window()->contentItem());
            stack->setObjectName(QStringLiteral("rootStack"));
            stack->setSize(QSizeF(420, 720));
            // Keeps the item behind the dialog layer, as a page stack would lie.
            stack->setZ(-1);
        }
        auto *state = new AccountRequiredState;
        state->setTitle(QStringLiteral("Account needed"));
        auto task = DialogHost::instance().show(QStringLiteral("AccountRequiredDialog"), state);
        QmlHarness::settle(30);
        ASSERT_EQ(open(), 1);
        EXPECT_EQ(shown(QStringLiteral("accountRequiredBlur")), withStack);
        // Closed without a button, as only the blur matters here; waiting for the task lets it
        // finish before the next pass.
        DialogHost::instance().popTop();
        QCoro::waitFor(task);
    }
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

TEST_F(DialogResults, RepairResultDialogs)
{
    struct Row
    {
        const char *appId;
        bool success;
        const char *header;
        const char *title;
        // Written as alpha, red, green, blue. Success has a colour for each brand; failure has the
        // same colour in both.
        QRgb titleColour;
    };
    const Row rows[] = {
        { "korvinet", true, "SuccessDialogIcon", "Network repaired", 0xFF0EBA6C },
        { "tesmo", true, "SuccessDialogIcon", "Network repaired", 0xFFF8B500 },
        { "korvinet", false, "WarningDialogIcon", "Repair failed", 0xFFFBC02D },
        { "tesmo", false, "WarningDialogIcon", "Repair failed", 0xFFFBC02D },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.appId) + (row.success ? " success" : " failure"));
        AppValues::setAppId(QString::fromLatin1(row.appId));
        resetBrandTheme();
        PopupDialogState *state = repairNetworkResultDialog(row.success);
        EXPECT_EQ(state->property("headerView").toString(), QString::fromLatin1(row.header));
        EXPECT_EQ(state->property("title").toString(), QString::fromLatin1(row.title));
        EXPECT_EQ(state->shownTitleColor().rgba(), row.titleColour);
        // Comparing with the shared text shows that the right key is used. It would pass with any
        // wording, which is why the success message is also compared with a literal below.
        EXPECT_EQ(state->message(),
            sharedText(row.success ? QStringLiteral("repair_network_succes_desc")
                                   : QStringLiteral("repair_network_fail_msg")));
        // This desktop's repair resets nothing: a success names what was checked, no reset.
        if (row.success)
            EXPECT_EQ(state->message(),
                QStringLiteral("The service's servers answer again. Try connecting again."));
        auto task = DialogHost::instance().show(QStringLiteral("PopupDialog"), state);
        QmlHarness::settle(30);
        click(QStringLiteral("popup_dismiss_button"));
        EXPECT_EQ(QCoro::waitFor(task), QVariant(true));
    }
    // DialogFixture does not reset the brand, so it is set back here for the tests that follow.
    AppValues::setAppId(QStringLiteral("korvinet"));
    resetBrandTheme();
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

// The title takes the given colour, else the brand's primary colour, and
// follows a brand switch while the dialog is open.
TEST(PopupDialogTitle, GivenColourElseTheBrands)
{
    struct Row
    {
        const char *appId;
        // Zero would be fully transparent black, so it is free to mark a row without a given
        // colour.
        QRgb given; // 0: none
        QRgb shown;
    };
    const Row rows[] = {
        { "korvinet", 0, 0xFF0EBA6C },
        { "tesmo", 0, 0xFFF8B500 },
        { "korvinet", 0xFFF8B500, 0xFFF8B500 },
        { "tesmo", 0xFF123456, 0xFF123456 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.appId) + (row.given ? " given" : ""));
        AppValues::setAppId(QString::fromLatin1(row.appId));
        resetBrandTheme();
        PopupDialogState state;
        if (row.given)
            state.setTitleColor(QColor::fromRgba(row.given));
        EXPECT_EQ(state.shownTitleColor().rgba(), row.shown);
    }
    AppValues::setAppId(QStringLiteral("korvinet"));
    resetBrandTheme();
    PopupDialogState open;
    QSignalSpy changes(&open, &PopupDialogState::changed);
    // The switch takes two calls, setting the id and resetting the theme, yet changed must be
    // emitted exactly once for the pair.
    AppValues::setAppId(QStringLiteral("tesmo"));
    resetBrandTheme();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(open.shownTitleColor().rgba(), 0xFFF8B500u);
    // Puts the process-wide values back; this is a plain TEST, so no fixture does it.
    AppValues::resetForTests();
    resetBrandTheme();
}

} // namespace
