#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

// What the host state does outside itself: analytics and log attributes on a
// host switch, and the stored host lists. Tests install a recording double.
class ApiHostEffects
{
public:
    virtual ~ApiHostEffects() = default;

    virtual void hostChosen(const QString &host);
    virtual void hostInListChanged(bool inList);
    // The settings text "host" (a host the user pinned), if any.
    virtual std::optional<QString> settingsHost();
    // The list stored under `key` (secure storage, else the settings list).
    virtual QCoro::Task<std::optional<QStringList>> loadList(const QString &key);
    virtual QCoro::Task<void> storeList(const QString &key, const QStringList &list);
};

// The entries of a JSON array as texts; anything else gives an empty list.
QStringList jsonTextList(const QJsonValue &value);

ApiHostEffects &hostEffects();
// Replaces the effects (nullptr restores the real ones).
void setHostEffects(std::unique_ptr<ApiHostEffects> effects);
