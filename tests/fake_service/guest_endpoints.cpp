// The guest trial: unsigned by the client, it carries the simulated tunnel
// host's security version and signature instead, and hands out a free user.
#include "platform/builtin_config.h"
#include "platform/simulated_tunnel_host.h"
#include "tests/fake_service/account_store.h"
#include "tests/fake_service/fake_types.h"

#include <QDateTime>

namespace {
// Going through a variant turns a JSON number into text as well, so a value compares equal whether
// it was sent as a number or a string. A missing key gives an empty string.
QString param(const FakeRequest &request, const char *key)
{
    return request.params.value(QLatin1String(key)).toVariant().toString();
}

// The order of the configured ids matters: guestGet compares index 0 with "security_version" and
// index 1 with "sign". A list that is too short gives an empty string instead of an out-of-range
// access.
QString tunnelProperty(int index)
{
    const QStringList ids = BuiltinConfig::texts(QStringLiteral("tunnel_property_ids"));
    return ids.size() > index ? SimulatedTunnelHost::propertyValue(ids.at(index)).toString() : QString();
}

// Here the status and reason sit inside "data", whereas FakeReply::fail puts them at the top
// level. guestGet sends this with HTTP status 200, so a refusal shows only in the body.
QJsonObject failed(const QString &reason)
{
    return QJsonObject { { QStringLiteral("data"),
        QJsonObject {
            { QStringLiteral("status"), QStringLiteral("fail") }, { QStringLiteral("reason"), reason } } } };
}

FakeReply guestGet(const FakeRequest &request)
{
    FakeAccountStore &store = FakeAccountStore::instance();
    // Counted before the checks, so refused requests are included.
    store.countGuestRequest();
    // A client signature would have taken the tunnel signature's place.
    if (param(request, "sign") != tunnelProperty(1)
        || param(request, "security_version") != tunnelProperty(0))
        return FakeReply::json(failed(QStringLiteral("invalid request")));
    // A reason set in the store refuses even a request that passed the check above, and is sent
    // back word for word.
    if (!store.guestReason().isEmpty())
        return FakeReply::json(failed(store.guestReason()));
    // One clock reading serves both times below, so "end" is exactly 3600 seconds after "created".
    // Both are UTC, though the format carries no zone.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const QJsonObject token { { QStringLiteral("token"), QStringLiteral("guest-token-1") },
        { QStringLiteral("app"), QStringLiteral("korvinet") }, { QStringLiteral("uid"), 20001 },
        { QStringLiteral("created"), now.toString(format) },
        { QStringLiteral("roles"), QStringLiteral("guest") } };
    const QJsonObject access { { QStringLiteral("oid"), QStringLiteral("guest-oid-1") },
        { QStringLiteral("type"), QStringLiteral("free") },
        { QStringLiteral("end"), now.addSecs(3600).toString(format) },
        { QStringLiteral("flow"), 1073741824 } };
    const QJsonObject data { { QStringLiteral("status"), QStringLiteral("ok") },
        { QStringLiteral("guest"),
            QJsonObject { { QStringLiteral("token"), token }, { QStringLiteral("access"), access } } } };
    return FakeReply::json(QJsonObject { { QStringLiteral("data"), data } });
}

// The host's own signature check is off because "sign" holds the tunnel value here, which guestGet
// compares itself.
const FakeEndpointRegistration v3Guest(
    QStringLiteral("/api/v3/guest/get"), guestGet, FakeEndpointOptions { .checkSign = false });
} // namespace
