#pragma once

#include "api/api_host_effects.h"

#include <QHash>
#include <QStringList>

#include <QCoroTask>

#include <optional>

// Host effects that touch nothing outside: chosen hosts are recorded, lists
// are read from and written to `stored`, the pinned host is whatever is set.
class RecordingHostEffects : public ApiHostEffects
{
public:
    QStringList chosen;
    QHash<QString, QStringList> stored;
    std::optional<QString> pinnedHost;

    void hostChosen(const QString &host) override { chosen << host; }
    void hostInListChanged(bool) override { }
    std::optional<QString> settingsHost() override { return pinnedHost; }
    QCoro::Task<std::optional<QStringList>> loadList(const QString &key) override
    {
        if (stored.contains(key))
            co_return stored.value(key);
        co_return std::nullopt;
    }
    QCoro::Task<void> storeList(const QString &key, const QStringList &list) override
    {
        stored.insert(key, list);
        co_return;
    }
};
