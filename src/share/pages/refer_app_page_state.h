#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Getting the app on another device: a QR code and a link to copy.
class ReferAppPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString link READ link NOTIFY changed)
    Q_PROPERTY(QString copyLabel READ copyLabel NOTIFY changed)

public:
    static constexpr int kQrSize = 150;
    explicit ReferAppPageState(QObject *parent = nullptr);

    QString title() const;
    QString message() const;
    // "refer_app_link", else "computer_refer_mobile", else
    // "official_web_domain", else "".
    static QString link();
    QString copyLabel() const;
    Q_INVOKABLE void copy(QQuickItem *context);

Q_SIGNALS:
    void changed();
};
