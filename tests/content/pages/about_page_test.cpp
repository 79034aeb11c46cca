/*
 * Loads the about page and the update dialog as real QML and looks at which named items are
 * visible. The state object is made first and passed in as a property, the item is placed in the
 * harness window, and the event loop runs for a moment before anything is counted. Brand, language
 * and theme are process-wide, so the loops set them before building a page and TearDown restores
 * them.
 */
#include "account/user_model.h"
#include "api/pages/developer_page_state.h"
#include "app/app_graph.h"
#include "content/pages/about_page_state.h"
#include "content/pages/update_dialog_body_state.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "platform/url_launcher.h"
#include "shell/theme/brand_theme.h"
#include "tests/support/mounted_root_models.h"
#include "tests/support/page_test.h"
#include "tests/support/task_wait.h"

#include <QQuickWindow>
#include <QScopeGuard>

namespace {
class AboutPageView : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        // Comes after the base class has prepared the page environment. The app's wiring supplies
        // the developer view that the administrator test looks for.
        buildAppGraph(AppBoundaries {}, nullptr);
    }
    void TearDown() override
    {
        AppValues::setAppId(QStringLiteral("korvinet"));
        LocaleModel::instance().setLanguage(QStringLiteral("en"));
        resetBrandTheme();
        PageTest::TearDown();
    }
    // Walks the item tree and counts matches instead of stopping at the first, so a comparison
    // with 1 also catches an item shown twice. isVisible() takes the parents into account: an item
    // in a hidden section is not counted.
    static int visibleNamed(QQuickItem *root, const QString &name)
    {
        int n = root->objectName() == name && root->isVisible() ? 1 : 0;
        for (QQuickItem *child : root->childItems())
            n += visibleNamed(child, name);
        return n;
    }
};
} // namespace

TEST_F(AboutPageView, LoadsWithoutWarningsInBothBrandsAndLanguages)
{
    for (const char *app : { "korvinet", "tesmo" }) {
        for (const char *lang : { "en", "zh_hans" }) {
            SCOPED_TRACE(std::string(app) + " " + lang);
            AppValues::setAppId(QString::fromLatin1(app));
            LocaleModel::instance().setLanguage(QString::fromLatin1(lang));
            // The brand has just changed, so the theme is reset before the page is built and
            // colours of the previous brand do not carry over.
            resetBrandTheme();
            AboutPageState state(nullptr);
            // Declared after the state and therefore destroyed before it, so the page does not
            // outlive the object it is bound to.
            QmlHarness harness;
            auto *page = qobject_cast<QQuickItem *>(harness.create(QStringLiteral("AboutPage"),
                { { QStringLiteral("pageState"), QVariant::fromValue(&state) } }));
            ASSERT_NE(page, nullptr) << harness.lastErrors().toStdString();
            page->setSize(QSizeF(420, 760));
            // The page needs a place in the window's item tree to be laid out and drawn there.
            page->setParentItem(harness.window()->contentItem());
            settle(40);
            EXPECT_EQ(visibleNamed(page, QStringLiteral("updateCheckButton")), 1);
            // A visitor without roles sees no diagnostics.
            EXPECT_EQ(visibleNamed(page, QStringLiteral("aboutDnsTest")), 0);
            EXPECT_EQ(visibleNamed(page, QStringLiteral("aboutPortCheck")), 0);
        }
    }
}

TEST_F(AboutPageView, TheUpdateDialogLoadsWithoutWarningsInEveryState)
{
    // Swallows launches, so that no real browser opens while the dialog is tested.
    struct Quiet : UrlLauncher
    {
        bool launch(const QUrl &) override { return true; }
    } browser;
    UrlLauncher::setInstance(&browser);
    // The guard also runs when an ASSERT leaves the test early. Being declared after browser, it
    // clears the global pointer before that object dies.
    const auto restore = qScopeGuard([] { UrlLauncher::setInstance(nullptr); });
    for (const char *app : { "korvinet", "tesmo" }) {
        for (const char *lang : { "en", "zh_hans" }) {
            SCOPED_TRACE(std::string(app) + " " + lang);
            AppValues::setAppId(QString::fromLatin1(app));
            LocaleModel::instance().setLanguage(QString::fromLatin1(lang));
            resetBrandTheme();
            // Nothing listens on port 1: the download fails at once.
            UpdateDialogBodyState state(QStringLiteral("Update"), QStringLiteral("http://127.0.0.1:1/pkg"));
            QmlHarness harness;
            auto *dialog = qobject_cast<QQuickItem *>(harness.create(QStringLiteral("UpdateDialog"),
                { { QStringLiteral("dialogState"), QVariant::fromValue(&state) } }));
            ASSERT_NE(dialog, nullptr) << harness.lastErrors().toStdString();
            dialog->setParentItem(harness.window()->contentItem());
            // The failure arrives asynchronously, so the test waits up to five seconds for it; the
            // error text and the web download button are checked in that state.
            ASSERT_TRUE(waitUntil([&] { return state.failed(); }, 5000));
            settle(20);
            EXPECT_EQ(visibleNamed(dialog, QStringLiteral("updateError")), 1);
            EXPECT_EQ(visibleNamed(dialog, QStringLiteral("webDownloadButton")), 1);
            EXPECT_EQ(visibleNamed(dialog, QStringLiteral("popup_dismiss_button")), 1);
        }
    }
}

TEST_F(AboutPageView, AdministratorsSeeTheDeveloperViewAndTheDiagnostics)
{
    UserModel users(nullptr);
    RootModels models;
    models.user = &users;
    // Makes the local user model the one the app sees, for as long as this object lives.
    const MountedRootModels mounted(models);
    User admin;
    admin.token = QStringLiteral("t");
    admin.roles = { QStringLiteral("admin") };
    // The role is set before the page state is created, so the page starts with an administrator.
    users.setUser(admin);
    AboutPageState state(nullptr);
    QmlHarness harness;
    auto *page = qobject_cast<QQuickItem *>(harness.create(
        QStringLiteral("AboutPage"), { { QStringLiteral("pageState"), QVariant::fromValue(&state) } }));
    ASSERT_NE(page, nullptr) << harness.lastErrors().toStdString();
    page->setSize(QSizeF(420, 760));
    page->setParentItem(harness.window()->contentItem());
    settle(40);
    QQuickItem *slot = nullptr;
    // A std::function, because the lambda calls itself by this name. The search goes depth first
    // and returns the first match, or null when there is none.
    std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *item) -> QQuickItem * {
        if (item->objectName() == QLatin1String("developerSlot"))
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *hit = find(child))
                return hit;
        return nullptr;
    };
    slot = find(page);
    ASSERT_NE(slot, nullptr);
    EXPECT_NE(slot->property("item").value<QObject *>(), nullptr) << "the installed view is loaded";
    auto *made = qobject_cast<DeveloperPageState *>(
        slot->property("item").value<QObject *>()->property("pageState").value<QObject *>());
    ASSERT_NE(made, nullptr) << "the app's developer view, on its own state";
    // As a child of the page's state the developer state is deleted along with it.
    EXPECT_EQ(made->parent(), &state);
    // The same two items have a count of 0 for a visitor without roles, so the role makes the
    // difference.
    EXPECT_EQ(visibleNamed(page, QStringLiteral("aboutDnsTest")), 1);
    EXPECT_EQ(visibleNamed(page, QStringLiteral("aboutPortCheck")), 1);
}
