#include "api_host_effects.h"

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
    return std::nullopt;
}

QCoro::Task<std::optional<QStringList>> ApiHostEffects::loadList(const QString &key)
{
    co_return std::nullopt;
}

QCoro::Task<void> ApiHostEffects::storeList(const QString &key, const QStringList &list)
{
    co_return;
}
