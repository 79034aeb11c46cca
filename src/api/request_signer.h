#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

// Request signatures the API servers check. The signing constant and the
// character substitutions come from the built-in configuration ("api_sign_key",
// "api_sign_substitutions"); neither is ever logged.
//
// Map form: the map gains "timestamp" (ms since the epoch) and the MD5 of the
// compact JSON of its entries sorted by key, followed by the constant, is
// returned; the caller stores it under "sign".
// Text form: the value is the encoded path and query as sent; the returned
// suffix ("?"/"&" + "timestamp=<t>&sign=<digest>") is appended to the URL.
QString signRequest(QJsonObject &map);
QString signRequest(QJsonObject &map, qint64 nowMs);
QString signRequest(const QString &pathAndQuery);
QString signRequest(const QString &pathAndQuery, qint64 nowMs);

// "?" when the address holds no "?", else "&".
QString querySeparator(const QString &address);

// Lower-case hex MD5 of the UTF-8 bytes of `text`.
QString md5Hex(const QString &text);

// Compact JSON with the keys of every object sorted by code units; numbers
// are written as the body carries them (integers with every digit).
QString canonicalJson(const QJsonValue &value);

// The substitution steps in force, in order (first character -> second).
QList<QPair<QChar, QChar>> signSubstitutions();
QString applySignSubstitutions(QString text);
