/*
 * These tests load the FAQ from a fake host and check what the app would show. Each case hands
 * items to the fake web contents, loads them, and reads the result back through faqOf as sections
 * that carry a category and its items. The fixture supplies the locale and sets the app id, a
 * global value that the apps filter depends on. Loads are counted as requests that reached the
 * host, which is how the throttle cases tell a held back load from a real one.
 */
#include "content/faq_loader.h"
#include "content/pages/faq_page_state.h"
#include "content/web_contents.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "tests/content/content_fixture.h"
#include "tests/support/task_wait.h"

#include <QJsonArray>

using namespace std::chrono_literals;

namespace {

// The default apps text is null and leaves field_apps out, while "" is empty but not null and is
// sent. Links work the same way, with Undefined as the value that leaves the field out.
QJsonObject faqItem(const QString &category, const QString &title, const QString &apps = {},
    const QJsonValue &links = QJsonValue::Undefined)
{
    QJsonObject out { { "field_category", category }, { "title", title }, { "body", "<p>Answer</p>" } };
    if (!apps.isNull())
        out.insert("field_apps", apps);
    if (!links.isUndefined())
        out.insert("field_links", links);
    return out;
}

// The FAQ of the web contents: filtered by app, rewritten, grouped by
// category in the order first met, loaded with its throttle.
class FaqLoader : public ContentFixture
{
protected:
    void SetUp() override
    {
        ContentFixture::SetUp();
        locale = std::make_unique<LocaleModel>(nullptr, nullptr, QStringLiteral("en_US"));
        AppValues::setAppId("korvinet");
    }
    // The app id outlives a test, so it is put back even when a failed check stopped a case while
    // it was "tesmo".
    void TearDown() override
    {
        locale.reset();
        AppValues::setAppId("korvinet");
        ContentFixture::TearDown();
    }
    void load(bool force = false) { waitOrThrow(loadFaq(*locale, force), 10s); }
    QStringList categories() const
    {
        QStringList out;
        for (const QVariant &section : faqOf(*locale))
            out << section.toMap().value("category").toString();
        return out;
    }
    // Walks section by section, so the order shows the grouping and not the order in which the
    // items were sent.
    QStringList titles() const
    {
        QStringList out;
        for (const QVariant &section : faqOf(*locale))
            for (const QVariant &item : section.toMap().value("items").toList())
                out << item.toMap().value("title").toString();
        return out;
    }
    qsizetype loads() const { return host->requestsTo(kWebContentsPath).size(); }
    std::unique_ptr<LocaleModel> locale;
};

TEST_F(FaqLoader, AppsFilterAndCategoriesInTheOrderFirstMet)
{
    // Covers the forms of the apps field: names in another case, empty parts around a bar, and an
    // empty text that means every app. For korvinet, "Ours" is sent fourth but listed second,
    // because it joins the section that "Both brands" opened. "Other" gets no section, as its one
    // item is filtered out.
    const QJsonArray items { faqItem("Start &amp; go", "Both <b>brands</b>", "Korvinet|tesmo"),
        faqItem("Plans", "Sibling only", "tesmo"), faqItem("Plans", "Every app", ""),
        faqItem("Start &amp; go", "Ours", "|korvinet|"), faqItem("Other", "Another app", "other") };
    FakeWebContents::setItems("faq", "en", items);
    for (const QString &app : { QString("korvinet"), QString("tesmo") }) {
        SCOPED_TRACE(app.toStdString());
        AppValues::setAppId(app);
        // Without the force, the second pass would be throttled by the first.
        load(true);
        EXPECT_EQ(categories(), QStringList({ "Start & go", "Plans" }));
        if (app == "korvinet")
            EXPECT_EQ(titles(), QStringList({ "Both brands", "Ours", "Every app" }));
        else
            EXPECT_EQ(titles(), QStringList({ "Both brands", "Sibling only", "Every app" }));
    }
}

TEST_F(FaqLoader, LinksAreDecodedUnderTheirOwnGuard)
{
    // The links arrive as one text of JSON values joined by commas, with no brackets around them.
    FakeWebContents::setItems("faq", "en",
        { faqItem("A", "Two", {},
              R"({"title":"One &amp; only","uri":"/store"},{"title":"Two","uri":"internal:x"})"),
            faqItem("A", "Untitled", {}, R"({"uri":"/store"},"text",{"title":""})"),
            faqItem("A", "Broken", {}, "{not json") });
    load();
    // All three items share category "A", so the first section holds them all.
    const QVariantList items = faqOf(*locale).value(0).toMap().value("items").toList();
    ASSERT_EQ(items.size(), 3);
    const QVariantList two = items.at(0).toMap().value("field_links").toList();
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two.at(0).toMap().value("title").toString(), "One & only");
    EXPECT_TRUE(two.at(0).toMap().value("uri").toString().endsWith("/store"));
    EXPECT_NE(two.at(0).toMap().value("uri").toString(), "/store") << "made absolute";
    const QVariantList untitled = items.at(1).toMap().value("field_links").toList();
    // The plain text between the two maps still counts as an entry, and an empty title ends up as
    // no title at all.
    ASSERT_EQ(untitled.size(), 3);
    EXPECT_FALSE(untitled.at(0).toMap().contains("title"));
    EXPECT_FALSE(untitled.at(2).toMap().contains("title"));
    EXPECT_EQ(items.at(2).toMap().value("field_links").toString(), "{not json") << "kept as sent";
}

TEST_F(FaqLoader, ThrottleForceAndOneLoadAtATime)
{
    FakeWebContents::setItems("faq", "en", { faqItem("A", "Q") });
    load();
    load();
    EXPECT_EQ(loads(), 1);
    load(true);
    EXPECT_EQ(loads(), 2);
    // Setting the flag by hand stands for a load under way, which even a forced load respects.
    api().inFlight()[kFaqKey] = true;
    load(true);
    EXPECT_EQ(loads(), 2) << "a load in progress holds the next one back";
    api().inFlight()[kFaqKey] = false;
}

TEST_F(FaqLoader, AFailedLoadKeepsTheLanguagesFaq)
{
    FakeWebContents::setItems("faq", "en", { faqItem("A", "Kept") });
    load();
    // Up to ten requests fail, so a repeated try within the same load would fail too.
    host->addFault(FakeFault::httpStatus(500).onPath(kWebContentsPath).count(10));
    load(true);
    EXPECT_EQ(titles(), QStringList { "Kept" });
    // A flag left set after a failure would hold back every later load, forced ones included.
    EXPECT_FALSE(api().inFlight().value(kFaqKey));
}

// With nothing to show the page offers a refresh, which loads again even
// though the throttle would wait.
TEST_F(FaqLoader, TheEmptyPagesRefreshForcesALoad)
{
    FakeWebContents::setItems("faq", "en", {});
    // Creating the page starts the first load without a call from the test.
    FaqPageState page(nullptr, {}, locale.get());
    ASSERT_TRUE(waitUntil([&] { return !page.loading(); }, 10000));
    EXPECT_TRUE(page.empty());
    EXPECT_EQ(loads(), 1);
    FakeWebContents::setItems("faq", "en", { faqItem("A", "Now there") });
    waitOrThrow(page.refreshTask(), 10s);
    EXPECT_EQ(loads(), 2);
    EXPECT_FALSE(page.empty());
    EXPECT_FALSE(page.loading());
    EXPECT_EQ(titles(), QStringList { "Now there" });
}

} // namespace
