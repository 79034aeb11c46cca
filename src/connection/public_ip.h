#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

// One of the three public look-ups of the machine's address: "echo" (the
// address as text), "geo" (the country of an address appended to the URL)
// and "info" (a JSON object with "ip" and "country"). URL and source label
// come from the built-in configuration.
struct PublicIpService
{
    QString url;
    QString label;
};
PublicIpService publicIpService(const QString &kind);

// The address in a look-up's body, "" when the body is no address.
QString publicIpText(const QString &body);
// Two ASCII letters, else "".
QString countryCodeText(const QString &body);

// "/api/v3/isp/lookup": the reply's data ("isp", "isp_keyword"); throws
// ApiException for an error reply and for a status other than "ok".
QCoro::Task<QJsonObject> requestIspLookup(QString ip);
