#include "api_host_effects.h"

#include "api_service.h"
#include "helpers.h"
#include "prefs_store.h"
#include "secure_storage.h"
#include "service_registry.h"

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
    slot() = effects ? std::move(effects) : std::make_unique<ApiHostEffects>();
}

void ApiHostEffects::hostChosen(const QString &host) { }

void ApiHostEffects::hostInListChanged(bool inList) { }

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

QCoro::Task<std::optional<QStringList>> ApiHostEffects::loadList(const QString &key)
{
    const std::optional<QJsonValue> stored = co_await secureReadJson(key);
    if (stored) {
        if (!stored->isArray())
            co_return std::nullopt;
        QStringList out;
        for (const QJsonValue &v : stored->toArray())
            out << (v.isString() ? v.toString() : v.toVariant().toString());
        co_return out;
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
    co_await secureWrite(key, encodeJson(QJsonArray::fromStringList(list)));
}
