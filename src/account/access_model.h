#pragma once

#include "core/access.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class ApiService;

// The user's entitlements, shared by every screen. Notifies after every
// change; the loading itself comes with the entitlement work.
class AccessModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the root view")
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)

public:
    explicit AccessModel(ApiService *api, QObject *parent = nullptr);

    ApiService *api() const { return m_api; }
    bool isLoading() const { return loading; }

    QJsonObject accessReply; // the last entitlement-list reply
    QList<Access> enabledAccess;
    QList<Access> disabledAccess;
    bool loading = false;

Q_SIGNALS:
    void changed();

private:
    ApiService *m_api = nullptr;
};
