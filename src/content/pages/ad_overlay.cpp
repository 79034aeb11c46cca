/*
 * Keeps the open ad popups as rows of a list model shared by C++ and QML. An entry joins at the
 * end and becomes a child of the overlay; removal, also when started from the entry itself,
 * announces the end, drops the row and deletes the entry later.
 */
#include "content/pages/ad_overlay.h"

AdOverlayEntry::AdOverlayEntry(AdPick pick, QObject *parent)
    : QObject(parent)
    , m_pick(std::move(pick))
{ }

void AdOverlayEntry::remove()
{
    AdOverlay::instance().remove(this);
}

AdOverlay::AdOverlay(QObject *parent)
    : QAbstractListModel(parent)
{ }

AdOverlay &AdOverlay::instance()
{
    // Created on first use and never deleted, so it outlives the QML engine.
    static AdOverlay *overlay = new AdOverlay;
    return *overlay;
}

AdOverlay *AdOverlay::create(QQmlEngine *, QJSEngine *)
{
    AdOverlay *overlay = &instance();
    // Without this the engine would own the shared object and delete it.
    QQmlEngine::setObjectOwnership(overlay, QQmlEngine::CppOwnership);
    return overlay;
}

int AdOverlay::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant AdOverlay::data(const QModelIndex &index, int role) const
{
    if (role != EntryRole || !index.isValid() || index.row() >= m_entries.size())
        return {};
    return QVariant::fromValue(static_cast<QObject *>(m_entries.at(index.row()).data()));
}

QHash<int, QByteArray> AdOverlay::roleNames() const
{
    return { { EntryRole, "overlayEntry" } };
}

QList<AdOverlayEntry *> AdOverlay::entries() const
{
    QList<AdOverlayEntry *> out;
    for (const QPointer<AdOverlayEntry> &entry : m_entries) {
        if (entry)
            out.append(entry.data());
    }
    return out;
}

void AdOverlay::insert(AdOverlayEntry *entry)
{
    // Null and repeated entries are ignored, so one entry has at most one row.
    if (!entry || m_entries.contains(entry))
        return;
    entry->setParent(this);
    const int row = int(m_entries.size());
    beginInsertRows({}, row, row);
    m_entries.append(entry);
    endInsertRows();
}

void AdOverlay::remove(AdOverlayEntry *entry)
{
    // A second removal finds no row and emits nothing.
    const qsizetype row = m_entries.indexOf(entry);
    if (row < 0)
        return;
    Q_EMIT entry->removed();
    beginRemoveRows({}, int(row), int(row));
    m_entries.removeAt(row);
    endRemoveRows();
    // The view drawing it goes with the row; the entry after it.
    entry->deleteLater();
}

void AdOverlay::clearForTests()
{
    beginResetModel();
    // The list is emptied before the signals go out, so a handler calling remove() finds no row
    // and the entry is not ended twice.
    const QList<QPointer<AdOverlayEntry>> entries = std::exchange(m_entries, {});
    endResetModel();
    for (const QPointer<AdOverlayEntry> &entry : entries) {
        if (!entry)
            continue;
        Q_EMIT entry->removed();
        entry->deleteLater();
    }
}
