// Remote translations laid over the built-in ones, per language.
#include "tests/fake_service/fake_types.h"

namespace {
FakeReply translations(const FakeRequest &request)
{
    const QString lang = request.params.value(QStringLiteral("lang")).toString();
    if (lang == QLatin1String("zh_hans"))
        return FakeReply::json(QJsonObject { { QStringLiteral("home_connect"), QStringLiteral("一键连接") },
            { QStringLiteral("home_connected"), QStringLiteral("已连接") } });
    return FakeReply::json(QJsonObject { { QStringLiteral("home_connect"), QStringLiteral("Connect") },
        { QStringLiteral("home_connected"), QStringLiteral("Connected") } });
}

const FakeEndpointRegistration v3Translations(QStringLiteral("/api/v3/translations"), translations);
const FakeEndpointRegistration legacyTranslations(QStringLiteral("/api/all/translation"), translations);
} // namespace
