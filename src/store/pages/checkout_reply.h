#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

// A successful pay reply: opens its pay link (or keeps it for the in-app QR
// code) and then the payment page, which replaces an upgrade page and is
// pushed over the store page. A reply without a pay link ends here.
void handleCheckoutReply(
    QObject *page, const std::optional<QString> &fromOid, const QString &method, QJsonObject reply);
// The pay link as analytics sees it: scheme, host and port, or its first 20
// characters when it is no URI.
QString payLinkShortForm(const QString &url);
// The failure dialog of a checkout.
QCoro::Task<> showCheckoutFailed(QString message);
