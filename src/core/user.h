#pragma once

#include "core/access.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <optional>

// The signed-in user. Read from the server's user replies (fromReply) and
// from the app's own stored form (fromJson); written by toJson.
class User
{
public:
    User();

    QJsonObject data;
    QString token;
    QJsonArray tokens;
    std::optional<QString> app;
    std::optional<QString> uid;
    std::optional<QString> oid;
    std::optional<QString> name;
    std::optional<QString> email;
    std::optional<QString> phone;
    QString type = QStringLiteral("free");
    QSet<QString> roles;
    qint64 point = 0;
    std::optional<QDateTime> endTime;
    std::optional<QDateTime> init;
    std::optional<double> flow = 0.0; // none = unlimited
    std::optional<int> deviceCount;
    std::optional<Access> access; // chosen by the user model, never written
    std::optional<int> checkedInCount;
    std::optional<int> checkInLimit;

    static QJsonObject defaultData();

    // A value of an unexpected kind stops the reading there: that field and
    // all later ones keep their defaults. A "roles" text is rewritten in json
    // as the list of its parts.
    static User fromJson(QJsonObject &json);
    static User fromJson(const QJsonObject &json);
    static User fromReply(const QJsonObject &data);
    // The free user the server hands out for a trial on this device: no
    // name, so never signed in. A bad value keeps what was read before it.
    static User fromGuestReply(const QJsonObject &data);
    QJsonObject toJson() const;

    // Debug text; secrets in the data map are masked.
    QString toString() const;
};

// The user last made current by the user model; none before sign-in.
std::optional<User> currentUser();
void setCurrentUser(std::optional<User> user);

// The current record's remaining traffic, a guest's included: "0 B" without
// a record, "∞" when unlimited, else the byte count as text.
QString remainingTrafficText(const std::optional<User> &signedInUser);
