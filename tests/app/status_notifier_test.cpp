// The real status-bar icon over D-Bus: on a private bus with a minimal
// StatusNotifierWatcher, the icon registers, and what a desktop reads of it
// (its properties, its menu over dbusmenu) and sends to it (presses, menu
// clicks) goes through the bus as a panel would use it.
#include "platform/system_status_bar.h"
#include "tests/app/status_notifier_watcher.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/task_wait.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QImage>
#include <QSignalSpy>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The test exports its own watcher under this service name and path, so they must be the ones the
// icon looks for, or registration would not happen. The menu has no constant path here: it is read
// from the item's Menu property.
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString kIcon = QStringLiteral(":/assets/images/icon.png");

// One item of the menu as the desktop reads it.
struct ShownItem
{
    // The id used on the bus, which is separate from the id of a StatusBarItem. collectLabels
    // leaves out id 0, the root, so a stored entry has a non-zero id.
    int id = 0;
    QVariantMap properties;
};

// Walks one layout node and then its children, parent before child, so rows come out in display
// order. A node is a structure of id, property map and an array of variants, each holding another
// node of the same shape.
void collectLabels(const QDBusArgument &argument, QStringList &labels, QList<ShownItem> *items = nullptr)
{
    // QDBusArgument is read as a stream: values must be taken in the order they were written, and
    // each begin call needs its matching end before the next sibling can be read.
    argument.beginStructure();
    int id = 0;
    QVariantMap properties;
    argument >> id >> properties;
    // A separator has no text to compare, so it is listed as "-". A node with neither this type
    // nor a label adds no entry to the labels, though it can still be added to the items.
    if (properties.value(QStringLiteral("type")).toString() == QLatin1String("separator"))
        labels << QStringLiteral("-");
    else if (properties.contains(QStringLiteral("label")))
        labels << properties.value(QStringLiteral("label")).toString();
    // Skipping the root makes index 0 of the items the first visible row.
    if (items && id != 0)
        *items << ShownItem { id, properties };
    argument.beginArray();
    while (!argument.atEnd()) {
        // Children arrive wrapped in variants, so each one is unwrapped to a nested argument
        // before the recursion can read it as a structure.
        QDBusVariant child;
        argument >> child;
        collectLabels(child.variant().value<QDBusArgument>(), labels, items);
    }
    argument.endArray();
    argument.endStructure();
}

// Waits for an asynchronous call while the event loop serves the icon.
QDBusMessage callAndWait(const QDBusConnection &bus, const QDBusMessage &message)
{
    // The icon lives on this same thread, so a blocking call would wait for an answer that only
    // this thread can give. The call's own limit of 5000 ms is shorter than the wait of 6000, so a
    // silent peer ends as an error reply and not as an unfinished call.
    QDBusPendingCall call = bus.asyncCall(message, 5000);
    waitUntil([&call] { return call.isFinished(); }, 6000);
    return call.reply();
}

// One click as a panel sends it in a group: id, event, data, time.
struct GroupEvent
{
    // The field types and their order make up the D-Bus signature (isvu): int, string, variant,
    // unsigned int. Changing one changes the signature of the EventGroup call.
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

} // namespace

// The macro specialises a Qt template and has to stand outside any namespace, which is why the
// unnamed namespace is closed before it and opened again later.
Q_DECLARE_METATYPE(GroupEvent)

QDBusArgument &operator<<(QDBusArgument &argument, const GroupEvent &event)
{
    // The structure markers make the four values one element of the array. Without them they would
    // be written as loose values and the signature would not match.
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

// The tests only send this type, but qDBusRegisterMetaType needs both directions to exist.
const QDBusArgument &operator>>(const QDBusArgument &argument, GroupEvent &event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

namespace {

// Both separators share id 2 on purpose, to show that rows on the bus get ids of their own. The
// last field set to true makes the status line come out as not enabled. The tests rely on the
// positions: index 0 is the status line, 1 and 4 are separators, 3 is Hide.
const QList<StatusBarItem> kMenu { StatusBarItem { 1, false, QStringLiteral("Status: Connected"), true },
    StatusBarItem { 2, true, {}, true }, StatusBarItem { 3, false, QStringLiteral("Show"), false },
    StatusBarItem { 4, false, QStringLiteral("Hide"), false }, StatusBarItem { 2, true, {}, true },
    StatusBarItem { 5, false, QStringLiteral("Quit"), false } };

} // namespace

// Gives each test a private bus with two connections: the icon uses one, the watcher and the
// test's calls use the other. Requests and replies therefore travel between two bus clients, as
// they would between an application and a panel. A test chooses when the watcher appears, and must
// call makeBar before any helper that talks to the icon.
class StatusNotifier : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a bus the test is skipped and not failed. TearDown still runs after a skip, so
        // it has to cope with members that were never set.
        m_bus = PrivateSessionBus::start();
        if (!m_bus)
            GTEST_SKIP() << PrivateSessionBus::lastError().toStdString();
        // Qt keeps D-Bus connections by name for the whole process, so each test needs fresh
        // names. The first set-up uses status-item-1 and status-desk-1, the next one the same
        // names ending in 2.
        static int connections = 0;
        ++connections;
        m_itemBus = m_bus->connect(QStringLiteral("status-item-%1").arg(connections));
        m_deskBus = m_bus->connect(QStringLiteral("status-desk-%1").arg(connections));
        ASSERT_TRUE(m_itemBus.isConnected());
        ASSERT_TRUE(m_deskBus.isConnected());
    }

    void TearDown() override
    {
        // The icon goes first, while the watcher and the bus still exist; the watcher follows,
        // because it is withdrawn through a live connection; the bus goes last.
        m_bar.reset();
        stopWatcher();
        m_bus.reset();
    }

    // The desktop's watcher comes onto the bus (with a panel or without).
    void startWatcher(bool host = true)
    {
        // A new Watcher starts with an empty item list, so an entry found after a restart proves a
        // new registration.
        m_watcher = std::make_unique<Watcher>(host);
        // The object is exported before the service name is claimed: once the name is visible the
        // icon may call at once, and the object must be there to answer. The flags export the
        // registration slot, the host state and the signals that announce a change of host.
        ASSERT_TRUE(m_deskBus.registerObject(kWatcherPath, m_watcher.get(),
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(m_deskBus.registerService(kWatcherService));
    }

    void stopWatcher()
    {
        // TearDown calls this for every test, including those that never started a watcher or have
        // already stopped it.
        if (!m_watcher)
            return;
        // Undoes startWatcher in reverse: the name goes first, then the object, and the Watcher is
        // deleted only when the bus no longer leads to it.
        m_deskBus.unregisterService(kWatcherService);
        m_deskBus.unregisterObject(kWatcherPath);
        m_watcher.reset();
    }

    // The reference is valid until the next makeBar or TearDown, since the fixture owns the icon.
    SystemStatusBar &makeBar()
    {
        m_bar = std::make_unique<SystemStatusBar>(m_itemBus);
        return *m_bar;
    }

    // Needs an icon from makeBar, because the call is addressed to that icon's service name. A
    // failed call comes back as an error message, which the caller must check.
    QDBusMessage callItem(const QString &path, const QString &interface, const QString &method,
        const QVariantList &arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(m_bar->serviceName(), path, interface, method);
        call.setArguments(arguments);
        return callAndWait(m_deskBus, call);
    }

    // Get returns its value inside a variant, hence the two steps of unwrapping. On an error the
    // expectation fails but the test goes on with an invalid QVariant.
    QVariant itemProperty(const QString &name)
    {
        const QDBusMessage reply = callItem(QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
            { kItemInterface, name });
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    // Read from the bus at each use. If the property cannot be read, the path is empty.
    QString menuPath() { return itemProperty(QStringLiteral("Menu")).value<QDBusObjectPath>().path(); }

    // The menu's labels and items, read as a panel reads them; the revision
    // in `revision`.
    QStringList menuLabels(QList<ShownItem> *items = nullptr, uint *revision = nullptr)
    {
        // Asks for everything below the root: parent 0, depth -1 for no limit, and an empty name
        // list for all properties.
        const QDBusMessage reply
            = callItem(menuPath(), kMenuInterface, QStringLiteral("GetLayout"), { 0, -1, QStringList() });
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // Without both a revision and a layout the result is an empty list, and the caller's items
        // and revision stay as they were.
        if (reply.arguments().size() != 2)
            return {};
        if (revision)
            *revision = reply.arguments().at(0).toUInt();
        QStringList labels;
        collectLabels(reply.arguments().at(1).value<QDBusArgument>(), labels, items);
        // Drops nodes whose label is present but empty, such as a root might have, so that the
        // labels line up with the visible rows. The items are not filtered.
        labels.removeAll(QString());
        return labels;
    }

    // Reads the layout afresh and returns the bus id of the first row with exactly this label, or
    // -1 if there is none. This is the id clickMenu takes, not the one itemClicked reports.
    int menuIdOf(const QString &label)
    {
        QList<ShownItem> items;
        menuLabels(&items);
        for (const ShownItem &item : items)
            if (item.properties.value(QStringLiteral("label")).toString() == label)
                return item.id;
        return -1;
    }

    QDBusMessage clickMenu(int id)
    {
        // The argument types matter as much as the values. The data is wrapped in a QDBusVariant
        // to travel as a variant and not as a plain string, and 0u keeps the timestamp unsigned; a
        // plain 0 would be sent as a signed int.
        return callItem(menuPath(), kMenuInterface, QStringLiteral("Event"),
            { id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QVariant(QString()))), 0u });
    }

    std::unique_ptr<PrivateSessionBus> m_bus;
    // QDBusConnection has no default constructor, so both start from an empty name and stay
    // unconnected until SetUp assigns them.
    QDBusConnection m_itemBus { QString() };
    QDBusConnection m_deskBus { QString() };
    std::unique_ptr<Watcher> m_watcher;
    std::unique_ptr<SystemStatusBar> m_bar;
};

TEST_F(StatusNotifier, IconRegistersAndItsMenuHasTheLabels)
{
    startWatcher();
    SystemStatusBar &bar = makeBar();
    EXPECT_FALSE(bar.isAvailable()) << "no icon is shown before it has one";
    bar.setIcon(kIcon);
    EXPECT_TRUE(waitUntil([&bar] { return bar.isAvailable(); }, 5000));
    bar.setMenu(kMenu);
    bar.setToolTip(QStringLiteral("KORVinet – Connected"));
    // Registration is a call over the bus, so it is waited for before the list is compared.
    ASSERT_TRUE(waitUntil([this] { return !m_watcher->items().isEmpty(); }, 5000));
    EXPECT_EQ(m_watcher->items(), QStringList { bar.serviceName() });

    const QString path = menuPath();
    ASSERT_FALSE(path.isEmpty());
    // Every member a panel uses is on the bus (one whose types the bus could
    // not name would be left out silently).
    const QList<std::pair<QString, QStringList>> members {
        { QStringLiteral("/StatusNotifierItem"),
            { "Activate", "SecondaryActivate", "ContextMenu", "Scroll", "NewIcon", "NewToolTip", "NewStatus",
                "IconPixmap", "ToolTip", "Menu", "Status", "ItemIsMenu" } },
        { path,
            { "GetLayout", "GetGroupProperties", "GetProperty", "Event", "EventGroup", "AboutToShow",
                "AboutToShowGroup", "LayoutUpdated", "ItemsPropertiesUpdated", "ItemActivationRequested",
                "Version" } },
    };
    for (const auto &[objectPath, names] : members) {
        // Introspection lists what the object really exports, so a missing name shows up here even
        // if nothing else in the tests uses it.
        const QDBusMessage reply = callItem(
            objectPath, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
        const QString xml = reply.arguments().value(0).toString();
        for (const QString &name : names)
            EXPECT_TRUE(xml.contains(QStringLiteral("name=\"%1\"").arg(name)))
                << objectPath.toStdString() << " lacks " << name.toStdString();
    }
    QList<ShownItem> items;
    const QStringList labels = menuLabels(&items);
    EXPECT_EQ(labels, QStringList({ "Status: Connected", "-", "Show", "Hide", "-", "Quit" }))
        << labels.join(QLatin1Char('|')).toStdString();
    // The status line is shown greyed out; the actions can be clicked.
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items.at(0).properties.value(QStringLiteral("enabled")), QVariant(false));
    EXPECT_EQ(items.at(2).properties.value(QStringLiteral("enabled")), QVariant(true));
    // Both rows come from entries with id 2 in kMenu, so equal ids here would mean that the
    // application's id had been passed through.
    EXPECT_NE(items.at(1).id, items.at(4).id) << "each separator is an item of its own";

    const QDBusArgument tip = itemProperty(QStringLiteral("ToolTip")).value<QDBusArgument>();
    QString iconName;
    QString title;
    QString text;
    // The tool tip is a structure of icon name, picture list, title and text. The pictures are
    // read and thrown away because the stream has to pass them to reach the title.
    tip.beginStructure();
    tip >> iconName;
    tip.beginArray();
    while (!tip.atEnd()) {
        tip.beginStructure();
        int width = 0;
        int height = 0;
        QByteArray pixels;
        tip >> width >> height >> pixels;
        tip.endStructure();
    }
    tip.endArray();
    tip >> title >> text;
    tip.endStructure();
    EXPECT_EQ(title, QStringLiteral("KORVinet – Connected"));

    // The picture goes as ARGB32 in network byte order, scaled down to a
    // size a panel can take.
    const QDBusArgument pixmaps = itemProperty(QStringLiteral("IconPixmap")).value<QDBusArgument>();
    QList<std::pair<QSize, QByteArray>> pictures;
    pixmaps.beginArray();
    while (!pixmaps.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray pixels;
        pixmaps.beginStructure();
        pixmaps >> width >> height >> pixels;
        pixmaps.endStructure();
        pictures.append({ QSize(width, height), pixels });
    }
    pixmaps.endArray();
    ASSERT_EQ(pictures.size(), 1);
    const QSize size = pictures.first().first;
    EXPECT_EQ(size, QSize(128, 128));
    const QByteArray &pixels = pictures.first().second;
    // Four bytes a pixel with no padding between rows: 128 * 128 * 4 = 65536. The check also keeps
    // the pixel read below inside the array.
    ASSERT_EQ(pixels.size(), size.width() * size.height() * 4);
    // The comparison is exact, so the picture has to be scaled here with the same size and smooth
    // filter as the one the icon sends.
    const QImage expected = QImage(kIcon)
                                .scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_ARGB32);
    const QPoint middle(size.width() / 2, size.height() / 2);
    // Byte offset of the middle pixel: for (64, 64) in a row of 128 it is (64 * 128 + 64) * 4 =
    // 33024.
    const qsizetype at = (qsizetype(middle.y()) * size.width() + middle.x()) * 4;
    // Reading the bytes as a big-endian number gives 0xAARRGGBB on any host, which is the form
    // QImage::pixel returns.
    EXPECT_EQ(qFromBigEndian<quint32>(pixels.constData() + at), expected.pixel(middle));
    EXPECT_NE(qAlpha(expected.pixel(middle)), 0) << "a picked pixel that says something";
}

// What a panel sends: a click on a menu item reaches the item's action (and
// only an enabled action's); the icon's presses arrive as left and right.
TEST_F(StatusNotifier, PressesAndMenuClicksFromTheDesktopReachTheListeners)
{
    startWatcher();
    SystemStatusBar &bar = makeBar();
    bar.setIcon(kIcon);
    bar.setMenu(kMenu);
    QSignalSpy clicks(&bar, &StatusBar::itemClicked);
    QSignalSpy presses(&bar, &StatusBar::iconPressed);

    for (const QString &label : { QStringLiteral("Show"), QStringLiteral("Quit") }) {
        const int id = menuIdOf(label);
        // menuIdOf gives -1 for a missing label, so this stops the test before it clicks on
        // nothing.
        ASSERT_GT(id, 0) << label.toStdString();
        const QDBusMessage reply = clickMenu(id);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    ASSERT_TRUE(waitUntil([&clicks] { return clicks.size() == 2; }, 3000));
    // The listener gets the application's ids from kMenu, 3 for Show and 5 for Quit, whatever ids
    // the rows have on the bus.
    EXPECT_EQ(clicks.at(0).at(0).toInt(), 3);
    EXPECT_EQ(clicks.at(1).at(0).toInt(), 5);

    // Some panels send their clicks in groups; unknown ids come back.
    qDBusRegisterMetaType<GroupEvent>();
    // The structure and its list are separate types to Qt, and both must be registered before the
    // group is put into a message.
    qDBusRegisterMetaType<QList<GroupEvent>>();
    const QDBusVariant noData { QVariant(QString()) };
    // One known and one unknown id in the same group: the unknown one must be reported without
    // holding back the click on Hide.
    const QList<GroupEvent> group { GroupEvent { menuIdOf(QStringLiteral("Hide")), "clicked", noData, 0 },
        GroupEvent { 4242, "clicked", noData, 0 } };
    const QDBusMessage grouped
        = callItem(menuPath(), kMenuInterface, QStringLiteral("EventGroup"), { QVariant::fromValue(group) });
    ASSERT_EQ(grouped.type(), QDBusMessage::ReplyMessage) << grouped.errorMessage().toStdString();
    QList<int> idErrors;
    grouped.arguments().value(0).value<QDBusArgument>() >> idErrors;
    EXPECT_EQ(idErrors, QList<int> { 4242 });
    ASSERT_TRUE(waitUntil([&clicks] { return clicks.size() == 3; }, 3000));
    EXPECT_EQ(clicks.at(2).at(0).toInt(), 4);
    // Starts the count again, so that the next check can ask for no clicks at all.
    clicks.clear();

    // The greyed-out status line and a separator do nothing; an unknown
    // item is an error to the caller.
    clickMenu(menuIdOf(QStringLiteral("Status: Connected")));
    QList<ShownItem> items;
    menuLabels(&items);
    ASSERT_EQ(items.size(), 6);
    clickMenu(items.at(1).id);
    EXPECT_EQ(clickMenu(9999).type(), QDBusMessage::ErrorMessage);
    // There is no event to wait for when nothing should happen, so the loop runs briefly to let an
    // unwanted click arrive.
    settle(50);
    EXPECT_TRUE(clicks.isEmpty());

    callItem(QStringLiteral("/StatusNotifierItem"), kItemInterface, QStringLiteral("Activate"), { 10, 20 });
    callItem(
        QStringLiteral("/StatusNotifierItem"), kItemInterface, QStringLiteral("ContextMenu"), { 10, 20 });
    ASSERT_TRUE(waitUntil([&presses] { return presses.size() == 2; }, 3000));
    // The order of the two entries follows the order of the calls: Activate is the left button,
    // ContextMenu the right.
    EXPECT_EQ(presses.at(0).at(0).value<Qt::MouseButton>(), Qt::LeftButton);
    EXPECT_EQ(presses.at(1).at(0).value<Qt::MouseButton>(), Qt::RightButton);
}

// The icon counts as shown only while a watcher has it and a panel is
// registered with that watcher; it follows both coming and going.
TEST_F(StatusNotifier, AvailabilityFollowsTheWatcherAndItsHost)
{
    SystemStatusBar &bar = makeBar();
    // Connected before the icon is set, so that every change in the test is counted.
    QSignalSpy changes(&bar, &StatusBar::availabilityChanged);
    bar.setIcon(kIcon);
    settle(200);
    EXPECT_FALSE(bar.isAvailable()) << "no watcher on the bus";

    startWatcher(false);
    ASSERT_TRUE(waitUntil([this] { return !m_watcher->items().isEmpty(); }, 3000))
        << "the icon registers with a watcher that appears later";
    settle(100);
    EXPECT_FALSE(bar.isAvailable()) << "a watcher without a panel shows nothing";

    m_watcher->setHostRegistered(true);
    ASSERT_TRUE(waitUntil([&bar] { return bar.isAvailable(); }, 3000));
    // The stages with no watcher and with no panel leave the state at unavailable, so the first
    // signal comes with the panel.
    EXPECT_EQ(changes.size(), 1);

    m_watcher->setHostRegistered(false);
    ASSERT_TRUE(waitUntil([&bar] { return !bar.isAvailable(); }, 3000));
    m_watcher->setHostRegistered(true);
    ASSERT_TRUE(waitUntil([&bar] { return bar.isAvailable(); }, 3000));

    stopWatcher();
    ASSERT_TRUE(waitUntil([&bar] { return !bar.isAvailable(); }, 3000)) << "the watcher left the bus";
    startWatcher(true);
    ASSERT_TRUE(waitUntil([&bar] { return bar.isAvailable(); }, 3000));
    EXPECT_EQ(m_watcher->items(), QStringList { bar.serviceName() })
        << "registered again with the new watcher";
    // One signal for each real change: panel comes, panel goes, panel returns, watcher leaves, new
    // watcher comes.
    EXPECT_EQ(changes.size(), 5);
}

// A new menu is announced with LayoutUpdated, and what the desktop then
// reads has the new labels under the new revision.
TEST_F(StatusNotifier, ANewMenuIsAnnouncedAndReadWithItsLabels)
{
    startWatcher();
    SystemStatusBar &bar = makeBar();
    bar.setIcon(kIcon);
    bar.setMenu(kMenu);
    uint before = 0;
    ASSERT_EQ(menuLabels(nullptr, &before).size(), 6);
    const int quit = menuIdOf(QStringLiteral("Quit"));

    BusSignals layouts;
    // Subscribed before the menu changes, or the announcement could pass unseen. The slot takes
    // the whole message, so the arguments can be examined later.
    ASSERT_TRUE(m_deskBus.connect(bar.serviceName(), menuPath(), kMenuInterface,
        QStringLiteral("LayoutUpdated"), &layouts, SLOT(record(QDBusMessage))));
    QList<StatusBarItem> hidden = kMenu;
    hidden[0].label = QStringLiteral("Status: Disconnected");
    // Index 3 is Hide. Quit moves up from index 5 to 4, which makes the check of its id at the end
    // meaningful.
    hidden.removeAt(3);
    bar.setMenu(hidden);
    ASSERT_TRUE(waitUntil([&layouts] { return !layouts.received.isEmpty(); }, 3000));
    const QDBusMessage updated = layouts.received.first();
    ASSERT_EQ(updated.arguments().size(), 2);
    EXPECT_GT(updated.arguments().at(0).toUInt(), before);
    EXPECT_EQ(updated.arguments().at(1).toInt(), 0) << "the whole menu, from its root";

    uint after = 0;
    EXPECT_EQ(menuLabels(nullptr, &after), QStringList({ "Status: Disconnected", "-", "Show", "-", "Quit" }));
    // The revision announced and the one read must agree, so that a panel can tell it has the
    // layout it was told about.
    EXPECT_EQ(after, updated.arguments().at(0).toUInt());
    EXPECT_EQ(menuIdOf(QStringLiteral("Quit")), quit) << "an item keeps its id across menus";
}

// No balloons on this desktop: a message makes the icon ask for attention
// with the message as its tool tip; the next press on the icon is the click.
// Asked to open its menu, the icon asks the panels showing it.
TEST_F(StatusNotifier, AMessageWaitsOnTheIconUntilItIsPressed)
{
    startWatcher();
    SystemStatusBar &bar = makeBar();
    bar.setIcon(kIcon);
    bar.setToolTip(QStringLiteral("tip"));
    QSignalSpy messageClicks(&bar, &StatusBar::messageClicked);
    QSignalSpy presses(&bar, &StatusBar::iconPressed);
    EXPECT_EQ(itemProperty(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    bar.showMessage(QStringLiteral("Title"), QStringLiteral("Body"));
    EXPECT_EQ(itemProperty(QStringLiteral("Status")).toString(), QStringLiteral("NeedsAttention"));

    callItem(QStringLiteral("/StatusNotifierItem"), kItemInterface, QStringLiteral("Activate"), { 0, 0 });
    ASSERT_TRUE(waitUntil([&presses] { return presses.size() == 1; }, 3000));
    // Only the press is waited for, so the message click has to have been emitted by then. The
    // same press also ends the request for attention.
    EXPECT_EQ(messageClicks.size(), 1);
    EXPECT_EQ(itemProperty(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    // A second press with no message waiting must count as a plain press.
    callItem(QStringLiteral("/StatusNotifierItem"), kItemInterface, QStringLiteral("Activate"), { 0, 0 });
    ASSERT_TRUE(waitUntil([&presses] { return presses.size() == 2; }, 3000));
    EXPECT_EQ(messageClicks.size(), 1) << "a message is clicked once";

    BusSignals requests;
    ASSERT_TRUE(m_deskBus.connect(bar.serviceName(), menuPath(), kMenuInterface,
        QStringLiteral("ItemActivationRequested"), &requests, SLOT(record(QDBusMessage))));
    bar.popUpMenu();
    ASSERT_TRUE(waitUntil([&requests] { return !requests.received.isEmpty(); }, 3000));
    EXPECT_EQ(requests.received.first().arguments().value(0).toInt(), 0) << "the menu's root";
}
