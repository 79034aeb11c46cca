/*
 * Carries the effects of a host change to analytics and the log attributes, and loads and stores
 * the host lists. Calls go through the one object behind hostEffects(), which setHostEffects can
 * swap at run time. Lists are written to secure storage only, while loading can fall back to the
 * settings.
 */
#include "api/api_host_effects.h"

#include "api/api_service.h"
#include "core/helpers.h"
#include "core/prefs_store.h"
#include "core/secure_storage.h"
#include "platform/service_registry.h"

#include <QJsonArray>

namespace {
std::unique_ptr<ApiHostEffects> &slot()
{
    static std::unique_ptr<ApiHostEffects> effects = std::make_unique<ApiHostEffects>();
    return effects;
}
} // namespace

ApiHostEffects &hostEffects()
{
    return *slot();
}

void setHostEffects(std::unique_ptr<ApiHostEffects> effects)
{
    // The previous object is destroyed here, so a reference from hostEffects() must not be kept
    // across this call. Null installs a default object, which keeps the slot filled.
    slot() = effects ? std::move(effects) : std::make_unique<ApiHostEffects>();
}

void ApiHostEffects::hostChosen(const QString &host)
{
    ApiService &api = ApiService::instance();
    api.logEvent(QStringLiteral("chosen_domain"), QJsonObject { { QStringLiteral("host"), host } });
    api.setAnalyticsDefaults(QJsonObject { { QStringLiteral("host"), host } });
    mergeLogAttributes(QVariantMap { { QStringLiteral("chosen_domain"), host } });
}

void ApiHostEffects::hostInListChanged(bool inList)
{
    // A host outside the lists is reported as the pinned test hub, if any.
    const std::optional<QString> pinned = inList ? std::nullopt : settingsHost();
    // Without a pinned host the key is still sent, with a JSON null as its value.
    ApiService::instance().setAnalyticsDefaults(
        QJsonObject { { QStringLiteral("test_hub"), pinned ? QJsonValue(*pinned) : QJsonValue() } });
}

std::optional<QString> ApiHostEffects::settingsHost()
{
    const PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>();
    if (!prefs)
        return std::nullopt;
    try {
        return prefs->getString(QStringLiteral("host"));
    } catch (const std::exception &) {
        return std::nullopt; // a "host" of another type is no pinned host
    }
}

QStringList jsonTextList(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &v : value.toArray())
        out << textOfJson(v);
    return out;
}

QCoro::Task<std::optional<QStringList>> ApiHostEffects::loadList(const QString &key)
{
    // key is a reference and is read again after this suspension, so the caller's string has to
    // outlive the task.
    const std::optional<QJsonValue> stored = co_await secureReadJson(key);
    if (stored) {
        // A stored value that is not an array ends the search; the settings are asked only when
        // secure storage gives nothing.
        if (!stored->isArray())
            co_return std::nullopt;
        co_return jsonTextList(*stored);
    }
    PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>();
    if (!prefs)
        co_return std::nullopt;
    try {
        co_return prefs->getStringList(key);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> ApiHostEffects::storeList(const QString &key, const QStringList &list)
{
    // Named first: temporaries inside a co_await expression are unsafe with this compiler.
    QString name = key;
    std::optional<QString> text = encodeJson(QJsonArray::fromStringList(list));
    co_await secureWrite(std::move(name), std::move(text));
}
