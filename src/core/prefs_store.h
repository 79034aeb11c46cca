#pragma once

#include "core/value_error.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class SecureStorage;

// A typed read of a setting that holds another type.
class PrefsTypeError : public ValueError
{
public:
    using ValueError::ValueError;
};

// The typed settings store: texts, booleans, integers and lists of texts
// that survive a restart. Normally a JSON file in the app's config folder,
// replaced atomically on every change; when that file cannot be opened, the
// whole map lives in the secure value "SharedPreferences" instead. Saves of
// the whole map run one at a time and coalesce, so the newest state is
// always the one written last.
class PrefsStore : public QObject
{
    Q_OBJECT
public:
    static constexpr auto kFallbackKey = "SharedPreferences";

    // Normal mode on the file at path; fallback mode when it cannot be
    // opened or created. A file that is not a settings map is set aside as
    // "<path>.bad" and the store starts empty.
    static std::unique_ptr<PrefsStore> open(const QString &path);
    // Fallback mode, the map kept in secure storage.
    static std::unique_ptr<PrefsStore> openFallback(SecureStorage *storage = nullptr);
    static QString defaultFilePath();
    ~PrefsStore() override;

    bool isFallback() const { return m_filePath.isEmpty(); }
    QString filePath() const { return m_filePath; }
    // The storage the fallback map is read from and saved to while the
    // registry has no ready secure storage.
    void setFallbackStorage(SecureStorage *storage);

    // Reads the fallback map (normal mode has it already), then signals the
    // registry once when the store is registered there. Never fails.
    QCoro::Task<> reload();

    // None when absent; PrefsTypeError when the entry has another type.
    std::optional<QString> getString(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    // A copy; elements of an untyped list are turned into texts once.
    std::optional<QStringList> getStringList(const QString &key);
    QSet<QString> getKeys() const;
    bool containsKey(const QString &key) const;

    // True when the save that includes this change succeeded. The change is
    // kept in memory either way and goes out with the next save.
    QCoro::Task<bool> setString(const QString &key, const QString &value);
    QCoro::Task<bool> setBool(const QString &key, bool value);
    QCoro::Task<bool> setInt(const QString &key, qint64 value);
    QCoro::Task<bool> setStringList(const QString &key, const QStringList &value);
    QCoro::Task<bool> remove(const QString &key);

    // Completes when no save is pending (tests, shutdown).
    QCoro::Task<> flush();

Q_SIGNALS:
    void saveFinished(quint64 generation, bool ok);

private:
    explicit PrefsStore(QString filePath);
    QCoro::Task<bool> setLocal(const QString &key, const QVariant &value);
    // The whole map as one JSON text, to the file or the secure value.
    QCoro::Task<bool> saveBlob();
    QCoro::Task<bool> persist(QByteArray json);
    static QCoro::Task<bool> persistFallback(SecureStorage *storage, QString text);
    static QCoro::Task<bool> persistFile(QString path, QByteArray json);
    SecureStorage *fallbackStorage() const;
    const QVariant *entry(const QString &key) const;

    QString m_filePath;
    QMap<QString, QVariant> m_map;
    QPointer<SecureStorage> m_fallbackStorage;
    quint64 m_generation = 0;
    quint64 m_savedGeneration = 0;
    bool m_saving = false;
};

// Registers the store's factory in the service registry; the entry is ready
// once the store's first load has finished.
void registerPrefsStoreFactory();
// The registered store; the registry must have it ready.
namespace AppGlobals {
PrefsStore &prefs();
}
