// Remote translations laid over the built-in ones, per language.
#include "tests/fake_service/fake_types.h"

namespace {
// Handles both translation paths below. The language test is an exact match: only "zh_hans" gets
// the Chinese texts, while "zh", "zh-hans", "en" or a request that names no language fall through
// to English.
FakeReply translations(const FakeRequest &request)
{
    const QString lang = request.params.value(QStringLiteral("lang")).toString();
    if (lang == QLatin1String("zh_hans"))
        return FakeReply::json(QJsonObject { { QStringLiteral("home_connect"), QStringLiteral("一键连接") },
            { QStringLiteral("home_connected"), QStringLiteral("已连接") },
            { QStringLiteral("rule_normal_body"),
                QStringLiteral(
                    "好友用你的邀请码注册，你得 100 积分；好友每次购买，你得其金额 10% 的积分。") },
            { QStringLiteral("rule_agent_body"),
                QStringLiteral(
                    "<p>代理每笔受邀购买可得 <b>30%</b> 积分。</p><p>积分可兑换套餐或提现 USDT。</p>") } });
    // Keep the same four keys here and in the Chinese reply, so that both languages cover the same
    // texts.
    return FakeReply::json(QJsonObject { { QStringLiteral("home_connect"), QStringLiteral("Connect") },
        { QStringLiteral("home_connected"), QStringLiteral("Connected") },
        { QStringLiteral("rule_normal_body"),
            QStringLiteral("A friend who signs up with your code earns you 100 points; each purchase of "
                           "theirs earns you "
                           "points worth 10% of it.") },
        { QStringLiteral("rule_agent_body"),
            QStringLiteral(
                "<p>Agents earn <b>30%</b> of every invited purchase in points.</p><p>Points buy plans or "
                "are paid out in USDT.</p>") } });
}

// These namespace-scope objects are constructed during static initialisation, each pairing a path
// with the handler. The two paths share one function, so their replies cannot differ.
const FakeEndpointRegistration v3Translations(QStringLiteral("/api/v3/translations"), translations);
const FakeEndpointRegistration legacyTranslations(QStringLiteral("/api/all/translation"), translations);
} // namespace
