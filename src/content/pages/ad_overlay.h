#pragma once

#include "content/ad_service.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

// One ad popup waiting in, or shown by, the overlay above every page.
class AdOverlayEntry final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by showAdForPlacement")
public:
    explicit AdOverlayEntry(AdPick pick, QObject *parent = nullptr);
    const AdPick &pick() const { return m_pick; }
    // Takes the entry off the overlay; its view ends and the entry goes.
    Q_INVOKABLE void remove();

Q_SIGNALS:
    // Taken off the overlay: the popup has ended.
    void removed();

private:
    AdPick m_pick;
};

// The overlay layer of the root view: the ad popups shown now, drawn above
// the root navigator's pages and dialogs by AdPopupLayer. A list model, so a
// popup that opens or closes leaves the others' views as they are.
class AdOverlay final : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum Role { EntryRole = Qt::UserRole + 1 };

    static AdOverlay &instance();
    static AdOverlay *create(QQmlEngine *, QJSEngine *);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QList<AdOverlayEntry *> entries() const;
    void insert(AdOverlayEntry *entry);
    void remove(AdOverlayEntry *entry);
    void clearForTests();

private:
    explicit AdOverlay(QObject *parent = nullptr);
    QList<QPointer<AdOverlayEntry>> m_entries;
};
