/*
 * Keeps the settings in a typed in-memory map and writes the whole map as one JSON object after
 * each set or remove. Getters answer from the map alone; a change is visible there at once, while
 * its task ends with the result of a save that covers it. One coroutine does the writing and later
 * changes wait on its signal, tied together by generation counters. The target is a private file
 * or, when that cannot be opened, one entry in secure storage. File contents are read in open(),
 * fallback contents only in reload(), which also tells the service registry that the store is
 * ready.
 */
#include "core/prefs_store.h"

#include "core/app_values.h"
#include "core/first_of.h"
#include "core/helpers.h"
#include "core/secure_storage.h"
#include "platform/guarded_zone.h"
#include "platform/private_files.h"
#include "platform/resume_guard.h"
#include "platform/service_registry.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent>

namespace {
// Decides the in-memory type that the getters later test, so it must stay in step with
// toJsonValue, which turns the same types back into JSON on a save.
QVariant fromJsonValue(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        if (const std::optional<qint64> whole = integerOfJson(value))
            return QVariant::fromValue<qint64>(*whole);
        // Not a type the store writes; kept as it is so a save never drops it.
        return QVariant::fromValue(value);
    case QJsonValue::Array: {
        // Items stay raw JSON values here. Only getStringList turns them into texts, so a list
        // nobody reads is saved back with its numbers and nulls unchanged.
        QVariantList list;
        for (const QJsonValue &item : value.toArray())
            list << QVariant::fromValue(item);
        return list;
    }
    default:
        return QVariant::fromValue(value);
    }
}

QJsonValue toJsonValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
    case QMetaType::Int:
        return value.toLongLong();
    case QMetaType::QStringList:
        return QJsonArray::fromStringList(value.toStringList());
    case QMetaType::QVariantList: {
        QJsonArray array;
        // Items loaded from JSON already hold a QJsonValue and pass through as they are; other
        // items go through Qt's general conversion.
        for (const QVariant &item : value.toList())
            array.append(item.canConvert<QJsonValue>() && item.typeId() == qMetaTypeId<QJsonValue>()
                    ? item.value<QJsonValue>()
                    : QJsonValue::fromVariant(item));
        return array;
    }
    default:
        if (value.typeId() == qMetaTypeId<QJsonValue>())
            return value.value<QJsonValue>();
        return QJsonValue::fromVariant(value);
    }
}

// A JSON null becomes the word "null", so the list keeps its length and the positions of its
// items.
QString elementText(const QVariant &item)
{
    if (item.typeId() == qMetaTypeId<QJsonValue>()) {
        const QJsonValue v = item.value<QJsonValue>();
        return v.isNull() ? QStringLiteral("null") : jsonText(v);
    }
    return item.toString();
}

QString typeName(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return QStringLiteral("text");
    case QMetaType::Bool:
        return QStringLiteral("bool");
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QStringLiteral("integer");
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        return QStringLiteral("list");
    default:
        return QStringLiteral("other");
    }
}

// The message gives the key and the two types but not the value, for example "setting x holds a
// text, not a bool".
[[noreturn]] void typeMismatch(const QString &key, const QVariant &value, const char *wanted)
{
    throw PrefsTypeError(QStringLiteral("setting %1 holds a %2, not a %3")
                             .arg(key, typeName(value), QString::fromLatin1(wanted)));
}

QMap<QString, QVariant> mapFromObject(const QJsonObject &object)
{
    QMap<QString, QVariant> map;
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), fromJsonValue(it.value()));
    return map;
}
} // namespace

PrefsStore::PrefsStore(QString filePath)
    : m_filePath(std::move(filePath))
{ }

PrefsStore::~PrefsStore() = default;

QString PrefsStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
        + QStringLiteral("/prefs.json");
}

// Returns a store in every case: a missing file is created, a blank or damaged one gives an empty
// map, and a path that cannot be opened for reading and writing gives the fallback. ReadWrite
// matters here, as a file that can only be read would make later saves fail.
std::unique_ptr<PrefsStore> PrefsStore::open(const QString &path)
{
    const QFileInfo info(path);
    QFile file(path);
    if (path.isEmpty() || !PrivateFiles::makeFolder(info.absolutePath())
        || !file.open(QIODevice::ReadWrite, PrivateFiles::kFileMode))
        return openFallback();
    // A file of an older build keeps its mode through open.
    file.setPermissions(PrivateFiles::kFileMode);
    // What a killed save left beside the file goes, on a worker.
    PrivateFiles::removeStaleSaveTemporaries(
        info.absolutePath(), QRegularExpression::escape(info.fileName()));
    const QByteArray bytes = file.readAll();
    file.close();
    // The absolute path is kept so that a later change of working directory does not move the
    // saves elsewhere.
    std::unique_ptr<PrefsStore> store(new PrefsStore(info.absoluteFilePath()));
    if (bytes.trimmed().isEmpty())
        return store;
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        // Keep the damaged file for inspection instead of writing over it.
        const QString aside = path + QStringLiteral(".bad");
        // QFile::rename does not replace an existing file, so an earlier ".bad" file has to go
        // first. Only the latest damaged file is kept.
        QFile::remove(aside);
        QFile::rename(path, aside);
        qWarning("settings: %s is not a settings map; set aside as %s", qPrintable(path), qPrintable(aside));
        return store;
    }
    store->m_map = mapFromObject(doc.object());
    return store;
}

// The map starts empty; the stored settings arrive only when reload() runs.
std::unique_ptr<PrefsStore> PrefsStore::openFallback(SecureStorage *storage)
{
    std::unique_ptr<PrefsStore> store(new PrefsStore(QString()));
    store->setFallbackStorage(storage);
    return store;
}

void PrefsStore::setFallbackStorage(SecureStorage *storage)
{
    m_fallbackStorage = storage;
}

// Looked up anew for each read and write, so a registered storage takes over from the one set by
// hand as soon as it exists.
SecureStorage *PrefsStore::fallbackStorage() const
{
    if (SecureStorage *registered = SecureStorage::registered())
        return registered;
    return m_fallbackStorage.data();
}

// In file mode nothing here suspends, so the work is done when the call returns. In fallback mode
// the store may be destroyed during the read, hence the guard check before any member is touched.
// A failed read is swallowed and leaves the map as it was, and readiness is still signalled so
// that nobody waits for it forever.
QCoro::Task<> PrefsStore::reload()
{
    const ResumeGuard self(this);
    if (isFallback()) {
        try {
            const QString key = QString::fromLatin1(kFallbackKey);
            const auto stored = co_await secureReadJson(key, fallbackStorage());
            if (!self)
                co_return;
            if (stored && stored->isObject())
                m_map = mapFromObject(stored->toObject());
        } catch (...) { }
    }
    try {
        ServiceRegistry &registry = ServiceRegistry::instance();
        if (registry.isRegistered<PrefsStore>() && !registry.isReady<PrefsStore>()) {
            // The lazy app values (app id, install source) may read settings
            // from now on.
            QPointer<PrefsStore> store(this);
            // Installed before signalReady, so code woken by the signal can already use it. The
            // lookup can outlive the store, so it holds a QPointer and answers "no value" once the
            // store is gone; a setting of the wrong type counts as missing too.
            AppValues::setSettingLookup([store](const QString &key) -> std::optional<QString> {
                if (!store)
                    return std::nullopt;
                try {
                    return store->getString(key);
                } catch (const PrefsTypeError &) {
                    return std::nullopt;
                }
            });
            registry.signalReady<PrefsStore>();
        }
    } catch (...) { }
}

// The pointer leads into the map and is valid only until the map next changes; do not hold it
// across a co_await.
const QVariant *PrefsStore::entry(const QString &key) const
{
    const auto it = m_map.constFind(key);
    return it == m_map.constEnd() ? nullptr : &it.value();
}

// A missing key gives nullopt, while a value of another type throws PrefsTypeError, so callers can
// tell "not set" from "set to something else". getBool and getInt work the same way.
std::optional<QString> PrefsStore::getString(const QString &key) const
{
    const QVariant *value = entry(key);
    if (!value)
        return std::nullopt;
    if (value->typeId() != QMetaType::QString)
        typeMismatch(key, *value, "text");
    return value->toString();
}

std::optional<bool> PrefsStore::getBool(const QString &key) const
{
    const QVariant *value = entry(key);
    if (!value)
        return std::nullopt;
    if (value->typeId() != QMetaType::Bool)
        typeMismatch(key, *value, "bool");
    return value->toBool();
}

std::optional<qint64> PrefsStore::getInt(const QString &key) const
{
    const QVariant *value = entry(key);
    if (!value)
        return std::nullopt;
    if (value->typeId() != QMetaType::LongLong && value->typeId() != QMetaType::Int)
        typeMismatch(key, *value, "integer");
    return value->toLongLong();
}

// Not const, because the first read of a list loaded from JSON replaces it in the map with its
// texts. That alone starts no save, but the next save writes the converted form: [null] then
// becomes ["null"].
std::optional<QStringList> PrefsStore::getStringList(const QString &key)
{
    auto it = m_map.find(key);
    if (it == m_map.end())
        return std::nullopt;
    if (it->typeId() == QMetaType::QStringList)
        return it->toStringList();
    if (it->typeId() != QMetaType::QVariantList)
        typeMismatch(key, *it, "list");
    QStringList texts;
    for (const QVariant &item : it->toList())
        texts << elementText(item);
    *it = texts;
    return texts;
}

QSet<QString> PrefsStore::getKeys() const
{
    const QStringList keys = m_map.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

bool PrefsStore::containsKey(const QString &key) const
{
    return m_map.contains(key);
}

QCoro::Task<bool> PrefsStore::setString(const QString &key, const QString &value)
{
    return setLocal(key, value);
}

QCoro::Task<bool> PrefsStore::setBool(const QString &key, bool value)
{
    return setLocal(key, value);
}

QCoro::Task<bool> PrefsStore::setInt(const QString &key, qint64 value)
{
    return setLocal(key, QVariant::fromValue<qint64>(value));
}

QCoro::Task<bool> PrefsStore::setStringList(const QString &key, const QStringList &value)
{
    return setLocal(key, QStringList(value));
}

// The map changes before the save starts, and a failed save does not undo it: the task gives false
// while getters go on returning the new value.
QCoro::Task<bool> PrefsStore::setLocal(const QString &key, const QVariant &value)
{
    m_map.insert(key, value);
    return saveBlob();
}

// Removing a key that is not there still writes the map and reports that write's result.
QCoro::Task<bool> PrefsStore::remove(const QString &key)
{
    m_map.remove(key);
    return saveBlob();
}

// Lets one write run at a time and merges changes made meanwhile. Say change 1 starts writing and
// changes 2 and 3 arrive before it ends: the loop then writes once more with covering = 3, and
// both waiters take that result. Change 1 reports the result of its own write, but its task ends
// only after the second.
QCoro::Task<bool> PrefsStore::saveBlob()
{
    const quint64 mine = ++m_generation;
    const ResumeGuard self(this);
    if (m_saving) {
        // A save is running; the next one (or this one's successor) carries
        // this change. Wait for the first save that covers it.
        while (self) {
            // The store going ends the wait at once.
            const std::shared_ptr<FirstOf> saved = FirstOf::until(this);
            std::optional<std::pair<quint64, bool>> got;
            // The slot writes into this coroutine's local variables, so it must be disconnected
            // before they go out of scope. If the store is destroyed, Qt drops the connection
            // itself.
            const QMetaObject::Connection c = connect(
                this, &PrefsStore::saveFinished, this, [&got, w = saved.get()](quint64 covered, bool ok) {
                    got = { covered, ok };
                    w->fire();
                });
            co_await FirstOf::Awaiter { saved.get() };
            if (!self)
                co_return got && got->first >= mine && got->second;
            QObject::disconnect(c);
            // A signal for an older generation says nothing about this change, since that snapshot
            // was taken before it; the loop waits for the next one.
            if (got && got->first >= mine)
                co_return got->second;
        }
        co_return false;
    }
    m_saving = true;
    std::optional<bool> result;
    while (self && m_savedGeneration < m_generation) {
        // The generation and the JSON are taken together with no suspension between them, so the
        // number matches exactly what is written. A change made during the write raises
        // m_generation and causes another pass.
        const quint64 covering = m_generation;
        QJsonObject object;
        for (auto it = m_map.cbegin(); it != m_map.cend(); ++it)
            object.insert(it.key(), toJsonValue(it.value()));
        const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
        const bool ok = co_await persist(json);
        if (!self)
            co_return result.value_or(false);
        // Moves on after a failed write as well, so the loop ends instead of repeating it. The
        // unsaved change stays in the map and goes out with the next save.
        m_savedGeneration = covering;
        if (!result && covering >= mine)
            result = ok;
        Q_EMIT saveFinished(covering, ok);
    }
    if (self)
        m_saving = false;
    co_return result.value_or(false);
}

QCoro::Task<bool> PrefsStore::persist(QByteArray json)
{
    if (isFallback())
        return persistFallback(fallbackStorage(), QString::fromUtf8(json));
    return persistFile(m_filePath, std::move(json));
}

// Works only on its arguments, not on the store, so the write can finish even if the store is
// destroyed meanwhile. Having no storage counts as a failed save.
QCoro::Task<bool> PrefsStore::persistFallback(SecureStorage *storage, QString text)
{
    if (!storage)
        co_return false;
    const QString key = QString::fromLatin1(kFallbackKey);
    const bool ok = co_await secureWrite(key, text, kSecureRetries, storage);
    co_return ok;
}

QCoro::Task<bool> PrefsStore::persistFile(QString path, QByteArray json)
{
    // The worker gets its own copies of the path and the bytes and never touches the store, which
    // stays on its own thread.
    QFuture<bool> job = QtConcurrent::run([path, json]() {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.setPermissions(PrivateFiles::kFileMode);
        // QSaveFile writes to a temporary file and replaces the real one only in commit(). After a
        // short write commit() is skipped, so the previous settings stay whole.
        return file.write(json) == json.size() && file.commit();
    });
    const bool ok = co_await job;
    co_return ok;
}

// Returns at once when no save is running, and does not report whether the writes succeeded.
QCoro::Task<> PrefsStore::flush()
{
    const ResumeGuard self(this);
    while (self && m_saving)
        co_await qCoro(this, &PrefsStore::saveFinished);
}

void registerPrefsStoreFactory()
{
    ServiceRegistry::instance().registerAsync<PrefsStore>(
        []() -> QCoro::Task<PrefsStore *> {
            std::unique_ptr<PrefsStore> store = PrefsStore::open(PrefsStore::defaultFilePath());
            if (store->isFallback()) {
                // The service name comes from the app id, itself a setting in
                // the map being read: the first read uses the built-in one.
                std::unique_ptr<SecureStorage> early
                    = co_await SecureStorage::open(AppValues::builtInAppId());
                // The store becomes the parent and so the owner of this storage, which is why
                // release() below leaks nothing.
                early->setParent(store.get());
                store->setFallbackStorage(early.release());
            }
            PrefsStore *raw = store.release();
            // In fallback mode the store may be handed out before its map is filled; signalReady
            // in reload() marks the moment the settings can be relied on.
            spawnGuarded(raw->reload());
            co_return raw;
        },
        {}, true);
}

PrefsStore &AppGlobals::prefs()
{
    return ServiceRegistry::instance().get<PrefsStore>();
}
