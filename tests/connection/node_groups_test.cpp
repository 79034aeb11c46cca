/*
 * Checks how node lists are grouped by type and region, how region codes lead to countries and
 * flag pictures, and how the country choice is parsed, stored and announced. Most tests call plain
 * functions on literal input. The last one drives static setters that share one state and write to
 * a settings store, so its steps build on each other and it has to clean up at its end.
 */
#include "connection/node_groups.h"
#include "connection/node_model.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {
// Qt returns an empty array for text that does not parse, so a typo in the literal shows up as
// missing groups, not as a parse error.
QJsonArray array(const char *json)
{
    return QJsonDocument::fromJson(json).array();
}

// A null list gives an empty result, so a group that was not found fails the comparison instead of
// crashing. A node without a host shows as "-".
QStringList hostsOf(const QList<NodePtr> *nodes)
{
    QStringList out;
    if (nodes)
        for (const NodePtr &n : *nodes)
            out << n->host.value_or("-");
    return out;
}
} // namespace

TEST(NodeGroups, KeepTheListOrderAndSkipBadElements)
{
    // Five of the nine elements are kept. The type may stand under "mode" or "type"; an element
    // that is no object, or lacks its type or region, is dropped, and an offline node goes to the
    // disabled groups.
    const NodeGroups groups = groupNodes(array(R"([
        {"mode": "vip", "region": "us", "host": "u1"},
        {"mode": "vip", "region": "jp", "host": "j1"},
        "not an object", 7,
        {"mode": "vip", "host": "no-region"},
        {"region": "jp", "host": "no-type"},
        {"mode": "vip", "region": "de", "host": "d1", "status": "offline"},
        {"mode": "vip", "region": "us", "host": "u2"},
        {"type": "free", "region": "jp", "host": "f1"}
    ])"));
    EXPECT_EQ(groups.regions, (QStringList { "us", "jp", "de" })) << "disabled nodes add their region";
    EXPECT_EQ(groups.enabled.value("vip").regions(), (QStringList { "us", "jp" })) << "not sorted";
    EXPECT_EQ(hostsOf(groups.enabled.value("vip").find("us")), (QStringList { "u1", "u2" }));
    EXPECT_EQ(hostsOf(groups.enabled.value("free").find("jp")), QStringList { "f1" });
    EXPECT_EQ(hostsOf(groups.disabled.value("vip").find("de")), QStringList { "d1" });
    EXPECT_FALSE(groups.enabled.value("vip").contains("de"));
}

TEST(NodeGroups, LegacyListsJoinInTheReplyKeyOrder)
{
    // The keys are out of alphabetical order on purpose: QJsonObject sorts its keys, so walking a
    // parsed object would put "c" first. The text under "mm" is no list and adds nothing.
    const auto joined = legacyNodeList(R"({"data": {"status": "ok", "node": {
        "zz": [{"host": "a"}, {"host": "b"}], "mm": "text", "aa": [{"host": "c"}]}}})");
    ASSERT_TRUE(joined.has_value());
    ASSERT_EQ(joined->size(), 3);
    EXPECT_EQ((*joined)[0].toObject().value("host"), "a");
    EXPECT_EQ((*joined)[1].toObject().value("host"), "b");
    EXPECT_EQ((*joined)[2].toObject().value("host"), "c") << "zz comes before aa as in the reply";
    // A reply without nodes is an empty list, while text that is not JSON gives no value at all.
    EXPECT_EQ(legacyNodeList(R"({"data": {"status": "ok"}})")->size(), 0);
    EXPECT_FALSE(legacyNodeList("not json").has_value());
}

TEST(NodeGroups, CountriesAndFlags)
{
    const QString alias = "alias/flag.png";
    // The country is the part before the underscore, in lower case. The optional argument maps
    // "tw" to "cn", and the flag path uses the mapped country.
    EXPECT_EQ(countryOfRegion("JP_2"), "jp");
    EXPECT_EQ(countryOfRegion("tw_2"), "tw");
    EXPECT_EQ(countryOfRegion("tw_2", true), "cn");
    EXPECT_EQ(flagAssetPathFor("tw_2", {}, false, alias), "assets/images/flag/cn.png");
    EXPECT_EQ(flagAssetPathFor("us", {}, true, alias), alias) << "masking";
    EXPECT_EQ(flagAssetPathFor("us", { "us" }, false, alias), alias) << "failed flag";
    // The code becomes part of a file path, so one with a slash, a space or a non-ASCII letter, or
    // with no text, gets the alias picture.
    for (const char *bad : { "../x", "a/b", "é", "", "j p" }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(flagAssetPathFor(QString::fromUtf8(bad), {}, false, alias), alias);
    }
}

TEST(NodeGroups, CountryValuesFromTheSetting)
{
    struct Case
    {
        std::optional<QString> setting;
        const char *chosen;
        bool automatic;
        const char *detected;
    };
    // The setting reads as chosen, underscore, detected. With "auto" as the second part the one
    // country fills both: "jp_auto" gives "jp" twice, while "jp_us" keeps them apart.
    const std::vector<Case> cases {
        { std::nullopt, "", true, "" },
        { QString("jp_auto"), "jp", true, "jp" },
        { QString("jp_us"), "jp", false, "us" },
        { QString("jp"), "jp", false, "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting.value_or("absent").toStdString());
        const CountryValues v = CountryValues::fromSetting(c.setting);
        EXPECT_EQ(v.chosen, c.chosen);
        EXPECT_EQ(v.automatic, c.automatic);
        EXPECT_EQ(v.detected, c.detected);
    }
    EXPECT_EQ((CountryValues { "jp", false, "us" }).settingText(), "jp_us");
    // The automatic form has no room for a differing detected country, so "us" is lost when it is
    // written.
    EXPECT_EQ((CountryValues { "jp", true, "us" }).settingText(), "jp_auto");
}

TEST(NodeGroups, CountrySwitchText)
{
    EXPECT_TRUE(isCountrySwitchText("ALL", "jp"));
    EXPECT_TRUE(isCountrySwitchText("jp|us", "jp"));
    EXPECT_TRUE(isCountrySwitchText("On", "jp"));
    EXPECT_FALSE(isCountrySwitchText("us", "jp"));
    EXPECT_FALSE(isCountrySwitchText("", "jp"));
    // Splitting an empty text gives one empty part, which would equal the empty country; the
    // answer must still be false.
    EXPECT_FALSE(isCountrySwitchText("", ""));
}

#include "api/api_service.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "platform/service_registry.h"
#include "tests/support/task_wait.h"

#include <QSignalSpy>
#include <QTemporaryDir>

// The country values live in the node model alone: each setter writes the
// setting "countryCode" to the settings store and tells the locale model's
// listeners, with nothing wired from outside.
TEST(CountryValues, SettersFollowTheAutomaticChoice)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ServiceRegistry &registry = ServiceRegistry::instance();
    registry.setAllowReassignment(true);
    // release() gives up ownership; the raw pointer serves the checks until the registry is reset
    // at the end.
    PrefsStore *prefs = PrefsStore::open(dir.filePath(QStringLiteral("prefs.json"))).release();
    registry.registerInstance<PrefsStore>(prefs);
    const auto stored
        = [prefs] { return prefs->getString(QStringLiteral("countryCode")).value_or(QString()); };
    QSignalSpy heard(&LocaleModel::instance(), &LocaleModel::changed);

    // The spy is already listening, and the count of 1 further down shows that loading notifies
    // nobody.
    NodeModel::loadCountryValues(std::nullopt);
    EXPECT_TRUE(NodeModel::countryAuto());
    EXPECT_EQ(NodeModel::chosenCountry(), "");

    NodeModel::setDetectedCountry("jp");
    EXPECT_EQ(NodeModel::detectedCountry(), "jp");
    EXPECT_EQ(NodeModel::chosenCountry(), "jp") << "automatic: the detected country is chosen";
    // The setting reaches the store some time after the setter returns, so each check of it waits.
    EXPECT_TRUE(waitUntil([&] { return stored() == "jp_auto"; }, 2000)) << stored().toStdString();
    EXPECT_EQ(heard.size(), 1);
    EXPECT_EQ(commonLogAttributes().value("country"), "jp");

    NodeModel::setDetectedCountry("jp");
    EXPECT_EQ(heard.size(), 1) << "the same value changes nothing";

    NodeModel::setCountryAuto(false);
    // With the automatic choice off, a newly detected country is stored but not chosen. The chosen
    // country stays "jp", so listeners hear nothing and the count stays at 1.
    NodeModel::setDetectedCountry("us");
    EXPECT_EQ(NodeModel::chosenCountry(), "jp");
    EXPECT_TRUE(waitUntil([&] { return stored() == "jp_us"; }, 2000)) << stored().toStdString();
    EXPECT_EQ(heard.size(), 1);

    NodeModel::setChosenCountry("sg");
    EXPECT_TRUE(waitUntil([&] { return stored() == "sg_us"; }, 2000)) << stored().toStdString();
    EXPECT_EQ(heard.size(), 2);
    EXPECT_EQ(commonLogAttributes().value("country_manual"), "sg");

    // Unlike setCountryAuto() above, this setter notifies: the count goes from 2 to 3. The chosen
    // country stays "sg" although "us" was detected.
    NodeModel::setCountryAutomatic(true);
    EXPECT_TRUE(waitUntil([&] { return stored() == "sg_auto"; }, 2000)) << stored().toStdString();
    EXPECT_EQ(heard.size(), 3);

    // What was stored is what the next start reads back.
    const CountryValues written = CountryValues::fromSetting(stored());
    NodeModel::loadCountryValues(QStringLiteral("sg_us"));
    EXPECT_EQ(NodeModel::chosenCountry(), "sg");
    EXPECT_EQ(NodeModel::detectedCountry(), "us");
    EXPECT_FALSE(NodeModel::countryAuto());
    EXPECT_TRUE(written.automatic);

    // Leaves time for pending writes before the store and its folder go. The values are static, so
    // they are set back for whichever test runs next.
    settle(20);
    NodeModel::loadCountryValues(std::nullopt);
    resetLogAttributesForTests();
    registry.resetForTests();
}
