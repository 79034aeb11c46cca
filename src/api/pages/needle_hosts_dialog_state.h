#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantList>

// What one fallback page gave: its address and a host row with a test
// button per host found.
class NeedleHostsDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString url READ url CONSTANT)
    // {text, spinning} per host.
    Q_PROPERTY(QVariantList hostRows READ hostRows NOTIFY changed)
    Q_PROPERTY(QString dismissLabel READ dismissLabel CONSTANT)

public:
    explicit NeedleHostsDialogState(QObject *parent = nullptr);
    NeedleHostsDialogState(QString url, QStringList hosts, QObject *parent = nullptr);

    QString url() const { return m_url; }
    QStringList hosts() const { return m_hosts; }
    QVariantList hostRows() const;
    QString dismissLabel() const;

    Q_INVOKABLE void probe(const QString &host);
    Q_INVOKABLE void close();

Q_SIGNALS:
    void changed();

private:
    QString m_url;
    QStringList m_hosts;
};
