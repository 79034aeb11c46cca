#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The home page's way to the referral page; it always goes through the
// root navigator, so it works from a nested page too.
class ShareHomeButtonState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString label READ label NOTIFY changed)

public:
    explicit ShareHomeButtonState(QObject *parent = nullptr);
    QString label() const;
    Q_INVOKABLE void open();

Q_SIGNALS:
    void changed();
};
