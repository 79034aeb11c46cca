#pragma once

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// How the views of a navigator follow a change of its stack: which pages a
// stack view keeps, which dialog views stay, go or are new, and which dialog
// Escape closes. The views only carry the answers out.
class RouterViewMatch : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit RouterViewMatch(QObject *parent = nullptr);

    // How many entries from the bottom the view keeps: the run both lists
    // share, entry for entry.
    Q_INVOKABLE static int keptCount(const QList<QObject *> &shown, const QList<QObject *> &now);
    // For each entry of `now`, where `shown` holds it (-1: it is new).
    Q_INVOKABLE static QList<int> placesIn(const QList<QObject *> &shown, const QList<QObject *> &now);
    // The positions in `shown` of the entries `now` no longer holds.
    Q_INVOKABLE static QList<int> gone(const QList<QObject *> &shown, const QList<QObject *> &now);
    // Closes the top-most of the dialogs with no value when it may be
    // dismissed; a busy overlay stays, and so does everything under it.
    Q_INVOKABLE static bool dismissTop(const QList<QObject *> &dialogs);
};
