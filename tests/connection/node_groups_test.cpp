#include "connection/node_groups.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {
QJsonArray array(const char *json)
{
    return QJsonDocument::fromJson(json).array();
}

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
    const auto joined = legacyNodeList(R"({"data": {"status": "ok", "node": {
        "zz": [{"host": "a"}, {"host": "b"}], "mm": "text", "aa": [{"host": "c"}]}}})");
    ASSERT_TRUE(joined.has_value());
    ASSERT_EQ(joined->size(), 3);
    EXPECT_EQ((*joined)[0].toObject().value("host"), "a");
    EXPECT_EQ((*joined)[1].toObject().value("host"), "b");
    EXPECT_EQ((*joined)[2].toObject().value("host"), "c") << "zz comes before aa as in the reply";
    EXPECT_EQ(legacyNodeList(R"({"data": {"status": "ok"}})")->size(), 0);
    EXPECT_FALSE(legacyNodeList("not json").has_value());
}

TEST(NodeGroups, CountriesAndFlags)
{
    const QString alias = "alias/flag.png";
    EXPECT_EQ(countryOfRegion("JP_2"), "jp");
    EXPECT_EQ(countryOfRegion("tw_2"), "tw");
    EXPECT_EQ(countryOfRegion("tw_2", true), "cn");
    EXPECT_EQ(flagAssetPathFor("tw_2", {}, false, alias), "assets/images/flag/cn.png");
    EXPECT_EQ(flagAssetPathFor("us", {}, true, alias), alias) << "masking";
    EXPECT_EQ(flagAssetPathFor("us", { "us" }, false, alias), alias) << "failed flag";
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
    EXPECT_EQ((CountryValues { "jp", true, "us" }).settingText(), "jp_auto");
}

TEST(NodeGroups, CountrySwitchText)
{
    EXPECT_TRUE(isCountrySwitchText("ALL", "jp"));
    EXPECT_TRUE(isCountrySwitchText("jp|us", "jp"));
    EXPECT_TRUE(isCountrySwitchText("On", "jp"));
    EXPECT_FALSE(isCountrySwitchText("us", "jp"));
    EXPECT_FALSE(isCountrySwitchText("", "jp"));
    EXPECT_FALSE(isCountrySwitchText("", ""));
}

#include "api/api_service.h"
#include "core/helpers.h"

TEST(CountryValues, SettersFollowTheAutomaticChoice)
{
    QStringList written;
    int chosenHeard = 0;
    NodeModel::setCountrySettingWriter([&](const QString &text) { written << text; });
    NodeModel::setChosenCountryListener([&] { ++chosenHeard; });
    NodeModel::loadCountryValues(std::nullopt);
    EXPECT_TRUE(NodeModel::countryAuto());
    EXPECT_EQ(NodeModel::chosenCountry(), "");

    NodeModel::setDetectedCountry("jp");
    EXPECT_EQ(NodeModel::chosenCountry(), "jp") << "automatic: the detected country is chosen";
    EXPECT_EQ(written, QStringList { "jp_auto" });
    EXPECT_EQ(chosenHeard, 1);
    EXPECT_EQ(commonLogAttributes().value("country"), "jp");

    written.clear();
    NodeModel::setDetectedCountry("jp");
    EXPECT_TRUE(written.isEmpty()) << "the same value changes nothing";

    NodeModel::setCountryAuto(false);
    NodeModel::setDetectedCountry("us");
    EXPECT_EQ(NodeModel::chosenCountry(), "jp");
    EXPECT_EQ(written, QStringList { "jp_us" });
    EXPECT_EQ(chosenHeard, 1);

    NodeModel::setChosenCountry("sg");
    EXPECT_EQ(written.last(), "sg_us");
    EXPECT_EQ(chosenHeard, 2);
    EXPECT_EQ(commonLogAttributes().value("country_manual"), "sg");

    NodeModel::setCountrySettingWriter({});
    NodeModel::setChosenCountryListener({});
    NodeModel::setCountryValuesForTests({});
    resetLogAttributesForTests();
}
