/*
 * Puts the app's icon and menu on the desktop over D-Bus, as a StatusNotifierItem with a
 * com.canonical.dbusmenu menu. SystemStatusBar holds the state; two exported child objects read it
 * when the desktop asks and hand presses and clicks back to it. Going on screen is a chain of
 * asynchronous steps: export the objects, own a bus name, hear from the watcher, have an icon,
 * then register. These can finish in varying order, so each one retries the registration, and
 * follow() works out the availability again. Presses and clicks reach the app through the event
 * loop, after the bus call has returned.
 */
#include "platform/system_status_bar.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QtEndian>

#include <stdexcept>
#include <utility>

namespace {
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuPath = QStringLiteral("/MenuBar");
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kUnknownId = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
// The menu's root item, which holds the items.
constexpr int kRootId = 0;
// Larger pictures only make every icon read heavier; the desktop scales.
constexpr int kLargestIcon = 128;
// RequestName: fail rather than wait in line; the answer "primary owner".
constexpr uint kDoNotQueue = 4;
constexpr uint kPrimaryOwner = 1;

// Calls `answer` once with the reply, from the event loop. Error replies arrive here too, so each
// callback has to check the message type. The watcher and the connection both hang on `context`:
// when that is deleted first, the callback never runs.
template <typename Answer> void whenAnswered(QObject *context, const QDBusPendingCall &call, Answer answer)
{
    auto *watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, context, [watcher, answer = std::move(answer)] {
            // Deferred because this runs inside the watcher's own signal, and its reply is still
            // read on the next line.
            watcher->deleteLater();
            answer(watcher->reply());
        });
}
} // namespace

// One picture of the icon: width, height and ARGB32 pixels in network byte order.
struct StatusIconPixmap
{
    int width = 0;
    int height = 0;
    QByteArray pixels;
};
using StatusIconPixmaps = QList<StatusIconPixmap>;

// Travels as (sa(iiay)ss): an icon name, pictures, a title and a text.
struct StatusToolTip
{
    QString iconName;
    StatusIconPixmaps pixmaps;
    QString title;
    QString text;
};

// A menu item with its properties and, for the root, its items (each a
// variant holding a StatusMenuLayout).
struct StatusMenuLayout
{
    int id = 0;
    QVariantMap properties;
    // D-Bus signatures cannot be recursive, so the children go as variants and the whole as
    // (ia{sv}av).
    QVariantList children;
};

struct StatusMenuItem
{
    int id = 0;
    QVariantMap properties;
};

// Names the properties an item no longer sets; part of the ItemsPropertiesUpdated signal.
struct StatusMenuRemoved
{
    int id = 0;
    QStringList names;
};

// One entry of EventGroup(), with the same fields in the same order as the arguments of Event().
struct StatusMenuEvent
{
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

// These let the types travel in a QVariant and be registered with D-Bus in registerBusTypes().
Q_DECLARE_METATYPE(StatusIconPixmap)
Q_DECLARE_METATYPE(StatusToolTip)
Q_DECLARE_METATYPE(StatusMenuLayout)
Q_DECLARE_METATYPE(StatusMenuItem)
Q_DECLARE_METATYPE(StatusMenuRemoved)
Q_DECLARE_METATYPE(StatusMenuEvent)

QDBusArgument &operator<<(QDBusArgument &argument, const StatusIconPixmap &pixmap)
{
    // The order of the fields written here makes the wire signature, (iiay). Changing it breaks
    // what the desktop reads, and the reading operator below has to follow the same order.
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.pixels;
    argument.endStructure();
    return argument;
}

// qDBusRegisterMetaType() needs both directions for a type, including those the app only sends.
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusIconPixmap &pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.pixels;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const StatusToolTip &tip)
{
    argument.beginStructure();
    argument << tip.iconName << tip.pixmaps << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StatusToolTip &tip)
{
    argument.beginStructure();
    argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const StatusMenuLayout &layout)
{
    argument.beginStructure();
    argument << layout.id << layout.properties;
    // Naming the element type gives an empty list its signature as well, so an item without
    // children still goes out as a valid "av".
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const QVariant &child : layout.children)
        argument << QDBusVariant(child);
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StatusMenuLayout &layout)
{
    argument.beginStructure();
    argument >> layout.id >> layout.properties;
    // Without this, reading into a layout that was already filled would append to its old
    // children.
    layout.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // A structure inside a variant arrives as a QDBusArgument, so a reader still has to
        // convert each child to StatusMenuLayout.
        layout.children << child.variant();
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const StatusMenuItem &item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StatusMenuItem &item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const StatusMenuRemoved &removed)
{
    argument.beginStructure();
    argument << removed.id << removed.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StatusMenuRemoved &removed)
{
    argument.beginStructure();
    argument >> removed.id >> removed.names;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const StatusMenuEvent &event)
{
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StatusMenuEvent &event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

namespace {
// Has to run before the objects are registered, or the bus cannot work out the signatures of their
// properties and methods. The static makes later calls free.
void registerBusTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<StatusIconPixmap>();
        // List types are registered on their own, because properties and arguments carry whole
        // lists.
        qDBusRegisterMetaType<StatusIconPixmaps>();
        qDBusRegisterMetaType<StatusToolTip>();
        qDBusRegisterMetaType<StatusMenuLayout>();
        qDBusRegisterMetaType<StatusMenuItem>();
        qDBusRegisterMetaType<QList<StatusMenuItem>>();
        qDBusRegisterMetaType<StatusMenuRemoved>();
        qDBusRegisterMetaType<QList<StatusMenuRemoved>>();
        qDBusRegisterMetaType<StatusMenuEvent>();
        qDBusRegisterMetaType<QList<StatusMenuEvent>>();
        return true;
    }();
    Q_UNUSED(registered);
}

// Expects 32-bit ARGB lines, which setIcon() guarantees by converting the image. A null image
// gives an empty list, the wire form of "no picture".
StatusIconPixmaps pixmapsOf(const QImage &image)
{
    if (image.isNull())
        return {};
    StatusIconPixmap pixmap { image.width(), image.height(), {} };
    // Four bytes a pixel: a 128 by 64 image takes 32768 bytes.
    pixmap.pixels.resize(qsizetype(image.width()) * image.height() * 4);
    auto *out = reinterpret_cast<uchar *>(pixmap.pixels.data());
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        // Writes 0xFF102030 as the bytes FF 10 20 30 whatever the byte order of the machine, as
        // the protocol asks.
        for (int x = 0; x < image.width(); ++x, out += 4)
            qToBigEndian<quint32>(line[x], out);
    }
    return { pixmap };
}

// An empty list of names asks for all properties; names the item does not have are left out
// without an error.
QVariantMap only(const QVariantMap &properties, const QStringList &names)
{
    if (names.isEmpty())
        return properties;
    QVariantMap kept;
    for (const QString &name : names)
        if (properties.contains(name))
            kept.insert(name, properties.value(name));
    return kept;
}
} // namespace

// org.kde.StatusNotifierItem at /StatusNotifierItem: what the desktop reads
// of the icon and where it sends the presses.
class StatusNotifierItemObject : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ none)
    Q_PROPERTY(QString IconName READ none)
    Q_PROPERTY(StatusIconPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ none)
    Q_PROPERTY(StatusIconPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ none)
    Q_PROPERTY(StatusIconPixmaps AttentionIconPixmap READ iconPixmap)
    Q_PROPERTY(QString AttentionMovieName READ none)
    Q_PROPERTY(StatusToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    // As a child of the bar it is deleted with it, so m_bar stays valid for the bus calls. The bar
    // is still under construction at this point, so only the pointer is stored.
    explicit StatusNotifierItemObject(SystemStatusBar *bar)
        : QObject(bar)
        , m_bar(bar)
    { }

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QCoreApplication::applicationName(); }
    QString title() const
    {
        const QString name = QGuiApplication::applicationDisplayName();
        return name.isEmpty() ? QCoreApplication::applicationName() : name;
    }
    QString status() const
    {
        // Read by the desktop and also sent along with NewStatus, so m_messageShown has to change
        // before that signal is emitted.
        return m_bar->m_messageShown ? QStringLiteral("NeedsAttention") : QStringLiteral("Active");
    }
    int windowId() const { return 0; }
    // With the icon names empty, the desktop falls back to the pictures.
    QString none() const { return {}; }
    // Also serves as the attention icon, so the icon keeps its look while a message is out.
    StatusIconPixmaps iconPixmap() const { return pixmapsOf(m_bar->m_icon); }
    StatusIconPixmaps noPixmaps() const { return {}; }
    StatusToolTip toolTip() const
    {
        // A message takes the place of the tool tip until a left press takes it away.
        if (m_bar->m_messageShown)
            return { {}, {}, m_bar->m_messageTitle, m_bar->m_messageBody };
        return { {}, {}, m_bar->m_toolTip, {} };
    }
    // Tells the desktop to send Activate for a left press rather than open the menu.
    bool itemIsMenu() const { return false; }
    // Has to be the path the constructor exports the menu object at.
    QDBusObjectPath menu() const { return QDBusObjectPath(kMenuPath); }

public Q_SLOTS:
    void Activate(int x, int y)
    {
        Q_UNUSED(x);
        Q_UNUSED(y);
        m_bar->pressed(Qt::LeftButton);
    }
    // Does nothing, but has to exist: without the method the desktop's call would get an error
    // reply. The same goes for Scroll().
    void SecondaryActivate(int x, int y)
    {
        Q_UNUSED(x);
        Q_UNUSED(y);
    }
    void ContextMenu(int x, int y)
    {
        Q_UNUSED(x);
        Q_UNUSED(y);
        m_bar->pressed(Qt::RightButton);
    }
    void Scroll(int delta, const QString &orientation)
    {
        Q_UNUSED(delta);
        Q_UNUSED(orientation);
    }

Q_SIGNALS:
    // Apart from NewStatus these carry no value; the desktop reads the matching property again
    // when one arrives.
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString &status);

private:
    SystemStatusBar *m_bar;
};

// com.canonical.dbusmenu at /MenuBar: the menu the desktop draws for the icon.
// Its methods spell list types out: the bus looks an argument's type up by
// the name written here, and an alias would leave the method unexported.
class StatusMenuObject : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    explicit StatusMenuObject(SystemStatusBar *bar)
        : QObject(bar)
        , m_bar(bar)
    { }

    uint version() const { return 3; }
    QString textDirection() const
    {
        return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                     : QStringLiteral("ltr");
    }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public Q_SLOTS:
    // The reply holds the returned revision first, then the layout. An unknown parent gets an
    // error reply in place of both.
    uint GetLayout(
        int parentId, int recursionDepth, const QStringList &propertyNames, StatusMenuLayout &layout)
    {
        if (parentId == kRootId) {
            layout.id = kRootId;
            layout.properties
                = only({ { QStringLiteral("children-display"), QStringLiteral("submenu") } }, propertyNames);
            // The menu has a single level, so any depth but 0 gives all items, -1 for "no limit"
            // included; 0 gives the root's own properties alone.
            if (recursionDepth != 0)
                for (const SystemStatusBar::Entry &entry : std::as_const(m_bar->m_entries))
                    layout.children << QVariant::fromValue(StatusMenuLayout {
                        entry.menuId, only(m_bar->menuProperties(entry), propertyNames), {} });
        } else if (const SystemStatusBar::Entry *entry = m_bar->entryOf(parentId)) {
            layout.id = parentId;
            layout.properties = only(m_bar->menuProperties(*entry), propertyNames);
        } else
            unknown(parentId);
        return m_bar->m_revision;
    }

    QList<StatusMenuItem> GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames)
    {
        // An empty id list means every item. Unknown ids are skipped, not reported, and the root
        // is not among the entries.
        QList<StatusMenuItem> items;
        for (const SystemStatusBar::Entry &entry : std::as_const(m_bar->m_entries))
            if (ids.isEmpty() || ids.contains(entry.menuId))
                items << StatusMenuItem { entry.menuId, only(m_bar->menuProperties(entry), propertyNames) };
        return items;
    }

    QDBusVariant GetProperty(int id, const QString &name)
    {
        const SystemStatusBar::Entry *entry = m_bar->entryOf(id);
        if (!entry) {
            unknown(id);
            // The bus caller has already been sent the error; this value only satisfies the return
            // type.
            return QDBusVariant(QVariant(QString()));
        }
        const QVariantMap properties = m_bar->menuProperties(*entry);
        if (!properties.contains(name)) {
            if (calledFromDBus())
                sendErrorReply(kUnknownId, QStringLiteral("no such property: ") + name);
            return QDBusVariant(QVariant(QString()));
        }
        return QDBusVariant(properties.value(name));
    }

    void Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp)
    {
        Q_UNUSED(data);
        Q_UNUSED(timestamp);
        // The root has no entry but is a valid target, as the desktop may report the opening and
        // closing of the whole menu on it.
        if (id != kRootId && !m_bar->entryOf(id)) {
            unknown(id);
            return;
        }
        if (eventId == QLatin1String("clicked"))
            m_bar->clicked(id);
    }

    QList<int> EventGroup(const QList<StatusMenuEvent> &events)
    {
        // Unknown ids are collected instead of answered with an error, so the other events of the
        // group still take effect.
        QList<int> idErrors;
        for (const StatusMenuEvent &event : events) {
            if (event.id != kRootId && !m_bar->entryOf(event.id))
                idErrors << event.id;
            else if (event.eventId == QLatin1String("clicked"))
                m_bar->clicked(event.id);
        }
        return idErrors;
    }

    bool AboutToShow(int id)
    {
        Q_UNUSED(id);
        // No refresh is needed before the menu opens, since setMenu() announces each change when
        // it happens.
        return false;
    }

    QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors)
    {
        for (int id : ids)
            if (id != kRootId && !m_bar->entryOf(id))
                idErrors << id;
        // The returned list names menus that need a refresh, of which there are none; only unknown
        // ids are reported, through the second list.
        return {};
    }

Q_SIGNALS:
    void ItemsPropertiesUpdated(
        const QList<StatusMenuItem> &updated, const QList<StatusMenuRemoved> &removed);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    void unknown(int id)
    {
        // There is a message to reply to only during a call from the bus. The error then replaces
        // the slot's normal reply.
        if (calledFromDBus())
            sendErrorReply(kUnknownId, QStringLiteral("no menu item %1").arg(id));
    }

    SystemStatusBar *m_bar;
};

SystemStatusBar::SystemStatusBar(QDBusConnection bus, QObject *parent)
    : StatusBar(parent)
    , m_bus(std::move(bus))
    , m_item(new StatusNotifierItemObject(this))
    , m_menu(new StatusMenuObject(this))
{
    registerBusTypes();
    static int instances = 0;
    // The process id and a counter keep the name unique on the bus: the first icon of process 4242
    // gets org.kde.StatusNotifierItem-4242-1, a second one ends in -2.
    m_serviceName = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                        .arg(QCoreApplication::applicationPid())
                        .arg(++instances);
    if (!m_bus.isConnected())
        return;
    const auto exported = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
        | QDBusConnection::ExportAllSignals;
    const bool item = m_bus.registerObject(kItemPath, m_item, exported);
    // Both objects or neither: the item points to the menu's path. Registering fails, for example,
    // when another object already holds the path on this connection.
    m_exported = item && m_bus.registerObject(kMenuPath, m_menu, exported);
    if (item && !m_exported)
        m_bus.unregisterObject(kItemPath);
    if (!m_exported)
        return;

    m_watcherOwner
        = new QDBusServiceWatcher(kWatcherService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcherOwner, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString &, const QString &, const QString &owner) {
            // A new watcher knows nothing of this icon: register afresh.
            ++m_watcherGeneration;
            m_watcherAnswered = false;
            m_watcherHasHost = false;
            m_registered = false;
            m_registering = false;
            // Reports the icon as gone right away. An empty new owner means the watcher has left,
            // so there is nobody to ask until the next change.
            follow();
            if (!owner.isEmpty())
                askWatcher();
        });
    // Both signals lead to the same question, since another host may remain after one has left.
    // The slot is looked up by its text, so renaming hostsChanged() would break this only at run
    // time.
    for (const char *signal : { "StatusNotifierHostRegistered", "StatusNotifierHostUnregistered" })
        m_bus.connect(kWatcherService, kWatcherPath, kWatcherInterface, QString::fromLatin1(signal), this,
            SLOT(hostsChanged()));

    // Sent without waiting, so the constructor does not block on the bus. The objects are exported
    // by now, so whoever finds the name can read them.
    QDBusMessage request
        = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("RequestName"));
    request << m_serviceName << kDoNotQueue;
    whenAnswered(this, m_bus.asyncCall(request), [this](const QDBusMessage &reply) {
        // An error reply or any other result leaves the name unowned and holds registration back.
        m_nameOwned = reply.type() == QDBusMessage::ReplyMessage
            && reply.arguments().value(0).toUInt() == kPrimaryOwner;
        registerWithWatcher();
    });
    // Runs alongside the name request; whichever answer comes last lets the registration through.
    askWatcher();
}

SystemStatusBar::~SystemStatusBar()
{
    if (!m_exported)
        return;
    m_bus.unregisterObject(kMenuPath);
    m_bus.unregisterObject(kItemPath);
    // Without waiting: the watcher drops the icon when the name goes.
    QDBusMessage release
        = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("ReleaseName"));
    release << m_serviceName;
    m_bus.send(release);
}

bool SystemStatusBar::isAvailable() const
{
    return m_available;
}

void SystemStatusBar::hostsChanged()
{
    askWatcher();
}

void SystemStatusBar::askWatcher()
{
    // Remembers which watcher was asked. If it is replaced before answering, the generation has
    // moved on, say from 1 to 2, and the late reply is dropped instead of overwriting the new
    // state.
    const int generation = m_watcherGeneration;
    QDBusMessage get
        = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kProperties, QStringLiteral("Get"));
    get << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    whenAnswered(this, m_bus.asyncCall(get), [this, generation](const QDBusMessage &reply) {
        if (generation != m_watcherGeneration)
            return;
        // An error, such as no watcher on the bus, counts as no answer and as no host.
        m_watcherAnswered = reply.type() == QDBusMessage::ReplyMessage;
        m_watcherHasHost
            = m_watcherAnswered && reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
        // Registers even when there is no host yet, so that one arriving later finds the icon;
        // follow() keeps it unavailable until then.
        registerWithWatcher();
        follow();
    });
}

void SystemStatusBar::registerWithWatcher()
{
    // Called after each step that may supply the last missing condition; the calls before that
    // return here. m_registering keeps a second request from going out while one is pending.
    if (!m_nameOwned || !m_watcherAnswered || m_icon.isNull() || m_registered || m_registering)
        return;
    m_registering = true;
    const int generation = m_watcherGeneration;
    QDBusMessage call = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, kWatcherInterface, QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    whenAnswered(this, m_bus.asyncCall(call), [this, generation](const QDBusMessage &reply) {
        if (generation != m_watcherGeneration)
            return;
        m_registering = false;
        // After a failure both flags are false, so the next watcher answer or setIcon() tries
        // again.
        m_registered = reply.type() == QDBusMessage::ReplyMessage;
        follow();
    });
}

void SystemStatusBar::follow()
{
    // All three are needed: when the last host leaves, the icon stays registered but is no longer
    // available.
    setAvailable(m_registered && m_watcherHasHost && !m_icon.isNull());
}

void SystemStatusBar::setAvailable(bool available)
{
    if (available == m_available)
        return;
    // Set before the signal, so listeners that ask isAvailable() get the new value.
    m_available = available;
    Q_EMIT availabilityChanged();
}

void SystemStatusBar::setIcon(const QString &resourcePath)
{
    // Read only as its suffix names it: a reader that may also detect the
    // format loads every image-format plugin first to ask each (several ms
    // at start, on this thread).
    QImageReader reader(resourcePath, QFileInfo(resourcePath).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    // Thrown before m_icon is touched, so a failed change leaves the previous icon in place.
    if (image.isNull())
        throw std::runtime_error("no status-bar icon at " + resourcePath.toStdString());
    // Keeps the proportions: 256 by 128 becomes 128 by 64. Smaller pictures are not enlarged.
    if (image.width() > kLargestIcon || image.height() > kLargestIcon)
        image = image.scaled(kLargestIcon, kLargestIcon, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // pixmapsOf() reads the lines as QRgb values and depends on this format.
    m_icon = image.convertToFormat(QImage::Format_ARGB32);
    Q_EMIT m_item->NewIcon();
    Q_EMIT m_item->NewAttentionIcon();
    // The first icon may be the last thing the registration was waiting for.
    registerWithWatcher();
    follow();
}

void SystemStatusBar::setMenu(const QList<StatusBarItem> &items)
{
    QList<Entry> entries;
    QHash<int, int> seen;
    for (const StatusBarItem &item : items) {
        // The key is the app's id plus its occurrence in this menu, so ids that repeat, as
        // separators may, get bus ids of their own. For 5, 0, 7, 0 the keys are (5,0), (0,0),
        // (7,0) and (0,1). An item keeps its bus id over later menus, so a click on a menu not yet
        // redrawn still finds the right item.
        int &menuId = m_menuIds[qMakePair(item.id, seen[item.id]++)];
        // 0 marks a key not seen before and is also the root's id, so it must never be handed out
        // to an item.
        if (menuId == 0)
            menuId = m_nextMenuId++;
        entries << Entry { menuId, item };
    }
    m_entries = entries;
    // Raised before the signal, because GetLayout() returns the same number and the desktop
    // compares the two. The root as parent means the whole menu changed.
    ++m_revision;
    Q_EMIT m_menu->LayoutUpdated(m_revision, kRootId);
}

void SystemStatusBar::setToolTip(const QString &text)
{
    m_toolTip = text;
    // While a message occupies the tool tip the new text is only kept; pressed() announces it once
    // the message goes.
    if (!m_messageShown)
        Q_EMIT m_item->NewToolTip();
}

void SystemStatusBar::popUpMenu()
{
    // Only a request: the desktop draws the menu and decides whether to open it.
    Q_EMIT m_menu->ItemActivationRequested(kRootId, 0);
}

void SystemStatusBar::showMessage(const QString &title, const QString &body)
{
    // There is no balloon of its own here: the message shows as the tool tip, with the icon asking
    // for attention. A second message replaces the first.
    m_messageTitle = title;
    m_messageBody = body;
    m_messageShown = true;
    Q_EMIT m_item->NewStatus(m_item->status());
    Q_EMIT m_item->NewToolTip();
}

void SystemStatusBar::pressed(Qt::MouseButton button)
{
    // After the reply: a listener may end the app or this icon.
    QMetaObject::invokeMethod(
        this,
        [this, button] {
            // Checked when the queued call runs, not when the press came in. A left press takes
            // the message away and emits messageClicked, then iconPressed as well; a right press
            // leaves the message standing.
            if (button == Qt::LeftButton && m_messageShown) {
                m_messageShown = false;
                Q_EMIT m_item->NewStatus(m_item->status());
                Q_EMIT m_item->NewToolTip();
                Q_EMIT messageClicked();
            }
            Q_EMIT iconPressed(button);
        },
        Qt::QueuedConnection);
}

void SystemStatusBar::clicked(int menuId)
{
    const Entry *entry = entryOf(menuId);
    // The desktop may send a click for an item that has since been removed or disabled, so this is
    // checked again here. The root has no entry and ends here too.
    if (!entry || entry->item.separator || entry->item.disabled)
        return;
    // Copied out because setMenu() may replace the entries before the queued call runs, which
    // would leave the pointer dangling.
    const int id = entry->item.id;
    QMetaObject::invokeMethod(
        this, [this, id] { Q_EMIT itemClicked(id); }, Qt::QueuedConnection);
}

const SystemStatusBar::Entry *SystemStatusBar::entryOf(int menuId) const
{
    // The pointer leads into m_entries and holds only until the next setMenu(), so callers must
    // not keep it.
    for (const Entry &entry : m_entries)
        if (entry.menuId == menuId)
            return &entry;
    return nullptr;
}

QVariantMap SystemStatusBar::menuProperties(const Entry &entry) const
{
    // A separator carries its type alone; its label and disabled flag are ignored.
    if (entry.item.separator)
        return { { QStringLiteral("type"), QStringLiteral("separator") } };
    // An underscore marks the access key; a plain one is written twice.
    QString label = entry.item.label;
    // "save_as" goes out as "save__as" and is drawn with one underscore.
    label.replace(QLatin1Char('_'), QStringLiteral("__"));
    return { { QStringLiteral("label"), label }, { QStringLiteral("enabled"), !entry.item.disabled } };
}

#include "system_status_bar.moc"
