#pragma once

#include <QList>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class RouterEntry;
class RouterObserver;

// One navigator's stack model. The QML StackView of the navigator mirrors
// `pages`; dialogs are drawn over it from `dialogs`. Entries that leave are
// completed with their result, reported to the observers and deleted later.
class RouterNavigator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Navigators belong to the router")
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QList<QObject *> pages READ pages NOTIFY stackChanged)
    Q_PROPERTY(QList<QObject *> dialogs READ dialogs NOTIFY stackChanged)
    Q_PROPERTY(int depth READ depth NOTIFY stackChanged)

public:
    explicit RouterNavigator(const QString &name, QObject *parent = nullptr);

    QString name() const { return m_name; }
    const QList<RouterEntry *> &entries() const { return m_entries; }
    QList<QObject *> pages() const;
    QList<QObject *> dialogs() const;
    int depth() const { return int(m_entries.size()); }
    RouterEntry *top() const { return m_entries.isEmpty() ? nullptr : m_entries.last(); }
    bool contains(const RouterEntry *entry) const;

    void addObserver(RouterObserver *observer);

    void push(RouterEntry *entry);
    // The old top leaves with no result.
    void replaceTop(RouterEntry *entry);
    // Takes the top entry off with the result; false when the stack is empty.
    bool pop(const QVariant &result);
    // Takes one entry off wherever it sits.
    void remove(RouterEntry *entry, const QVariant &result);
    // Replaces the whole stack; entries kept in both stay as they are.
    void reset(const QList<RouterEntry *> &entries);

Q_SIGNALS:
    void stackChanged();

private:
    void retire(RouterEntry *entry, const QVariant &result);
    QString m_name;
    QList<RouterEntry *> m_entries;
    QList<RouterObserver *> m_observers;
};
