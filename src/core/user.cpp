/*
 * Builds the user record from three JSON shapes, writes it back as one, and holds the current user
 * for the process. Each reader fills a default User field by field inside a try block; a
 * StopReading thrown on the way ends the reading, and the partly filled user is returned. The
 * order of the reads therefore decides which fields survive a bad value. The current user sits in
 * one static slot, reached through currentUser and setCurrentUser.
 */
#include "core/user.h"

#include "core/helpers.h"
#include "core/value_error.h"

#include <QJsonValue>

namespace {
// Stop marker for the readers: a value of an unexpected kind.
struct StopReading
{
};

std::optional<QDateTime> localDateTime(const QJsonValue &value)
{
    const auto text = optionalJsonText(value);
    if (!text)
        return std::nullopt;
    const auto parsed = tryParseDateTime(*text);
    if (!parsed)
        return std::nullopt;
    // A time with a zone is moved to local time; one without a zone is taken as it was parsed.
    return parsed->hasZone ? parsed->value.toLocalTime() : parsed->value;
}

QStringList rolesOfText(const QString &text)
{
    // "Admin, VIP" gives "admin" and "vip". Empty parts are kept, so an empty text gives a list
    // with one empty role.
    QStringList roles = text.toLower().split(QLatin1Char(','));
    for (QString &role : roles)
        role = role.trimmed();
    return roles;
}

QSet<QString> roleSetOfText(const QString &text)
{
    const QStringList list = rolesOfText(text);
    return QSet<QString>(list.begin(), list.end());
}

// A nested object on the way to a field: none when missing, a stop when it
// is something other than an object.
std::optional<QJsonObject> objectOn(const QJsonValue &value)
{
    // Missing and null count the same, so callers can go on with defaults; only a value of another
    // kind stops them.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isObject())
        throw StopReading {};
    return value.toObject();
}

QJsonValue nullable(const std::optional<int> &n)
{
    return n ? QJsonValue(*n) : QJsonValue(QJsonValue::Null);
}

QJsonValue nullableTime(const std::optional<QDateTime> &moment)
{
    return moment ? QJsonValue(spacedUtcText(*moment)) : QJsonValue(QJsonValue::Null);
}

std::optional<User> &currentUserValue()
{
    // Created on first use, so it can be called during the start of other static objects. Nothing
    // here locks it against use from several threads.
    static std::optional<User> user;
    return user;
}
} // namespace

User::User()
    : data(defaultData())
{ }

QJsonObject User::defaultData()
{
    return QJsonObject { { QStringLiteral("status"), QStringLiteral("fail") },
        { QStringLiteral("reason"), QStringLiteral("no data") }, { QStringLiteral("timestamp"), 0 } };
}

User User::fromJson(const QJsonObject &json)
{
    // The other overload may rewrite "roles" in its argument; the copy keeps the caller's object
    // as it was.
    QJsonObject copy = json;
    return fromJson(copy);
}

User User::fromJson(QJsonObject &json)
{
    User user;
    try {
        const QJsonValue data = json.value(QStringLiteral("data"));
        // A missing map replaces the "fail" map set by the constructor with an empty one. A value
        // of another kind throws before the assignment, so the "fail" map stays.
        if (data.isUndefined() || data.isNull())
            user.data = QJsonObject();
        else if (data.isObject())
            user.data = data.toObject();
        else
            throw StopReading {};

        const QJsonValue token = json.value(QStringLiteral("token"));
        if (token.isString())
            user.token = token.toString();
        else if (!token.isUndefined() && !token.isNull())
            throw StopReading {};

        user.app = optionalJsonText(json.value(QStringLiteral("app")));
        user.uid = optionalJsonText(json.value(QStringLiteral("uid")));
        user.oid = optionalJsonText(json.value(QStringLiteral("oid")));
        user.name = optionalJsonText(json.value(QStringLiteral("name")));
        user.email = optionalJsonText(json.value(QStringLiteral("email")));
        user.phone = optionalJsonText(json.value(QStringLiteral("phone")));
        user.type = optionalJsonText(json.value(QStringLiteral("type"))).value_or(QStringLiteral("free"));
        user.point = integerOfJson(json.value(QStringLiteral("point"))).value_or(0);
        user.endTime = localDateTime(json.value(QStringLiteral("endTime")));
        // No default here, unlike in the two reply readers: toJson writes unlimited traffic as
        // null, and a fallback of 0 would turn it into no traffic.
        user.flow = realOfJson(json.value(QStringLiteral("flow")));
        user.init = localDateTime(json.value(QStringLiteral("init")));

        const QJsonValue rolesText = json.value(QStringLiteral("roles"));
        // Rewritten in json before the roles are read below, so that read only has to deal with a
        // list. "Admin,VIP" becomes ["admin","vip"]. This happens even if "tokens" then stops the
        // reading.
        if (rolesText.isString())
            json.insert(
                QStringLiteral("roles"), QJsonArray::fromStringList(rolesOfText(rolesText.toString())));

        const QJsonValue tokens = json.value(QStringLiteral("tokens"));
        if (tokens.isArray())
            user.tokens = tokens.toArray();
        else if (!tokens.isUndefined() && !tokens.isNull())
            throw StopReading {};

        user.deviceCount = narrowedInteger<int>(integerOfJson(json.value(QStringLiteral("deviceCount"))));

        const QJsonValue roles = json.value(QStringLiteral("roles"));
        if (roles.isArray()) {
            // The set drops duplicates. Entries are not lowercased or trimmed here; only a roles
            // text goes through that.
            for (const QJsonValue &role : roles.toArray())
                user.roles.insert(jsonText(role));
        } else if (!roles.isUndefined() && !roles.isNull()) {
            throw StopReading {};
        }
    } catch (const StopReading &) { }
    return user;
}

User User::fromReply(const QJsonObject &data)
{
    User user;
    // Set before the try block, so the whole reply is kept even when the first field is bad.
    user.data = data;
    try {
        if (const auto token = objectOn(data.value(QStringLiteral("token"))))
            user.token = optionalJsonText(token->value(QStringLiteral("token"))).value_or(QString());

        // Without a user map the reads go on over an empty object, which gives defaults instead of
        // a stop.
        const QJsonObject u = objectOn(data.value(QStringLiteral("user"))).value_or(QJsonObject());
        user.app = optionalJsonText(u.value(QStringLiteral("app")));
        user.uid = optionalJsonText(u.value(QStringLiteral("uid")));
        user.oid = optionalJsonText(u.value(QStringLiteral("oid")));
        user.name = optionalJsonText(u.value(QStringLiteral("name")));
        user.email = optionalJsonText(u.value(QStringLiteral("email")));
        user.phone = optionalJsonText(u.value(QStringLiteral("phone")));

        if (const auto access = objectOn(u.value(QStringLiteral("access"))))
            user.type
                = optionalJsonText(access->value(QStringLiteral("type"))).value_or(QStringLiteral("free"));

        if (const auto roles = optionalJsonText(u.value(QStringLiteral("roles"))))
            user.roles = roleSetOfText(*roles);

        // Points are kept in tenths on the server.
        const double score = realOfJson(u.value(QStringLiteral("score"))).value_or(0.0);
        // A score of 120 gives 12 points; a missing score gives 0.
        user.point = truncatedInteger<qint64>(score / 10).value_or(0);

        user.endTime = parseServerTime(u.value(QStringLiteral("endtime")));
        // None means unlimited, so a missing "allflow" has to become 0.0 rather than none.
        if (optionalJsonText(u.value(QStringLiteral("flow_infinite"))) == QStringLiteral("true"))
            user.flow = std::nullopt;
        else
            user.flow = realOfJson(u.value(QStringLiteral("allflow"))).value_or(0.0);
        user.init = parseServerTime(u.value(QStringLiteral("initime")));

        const QJsonValue tokens = data.value(QStringLiteral("tokens"));
        if (tokens.isArray())
            user.tokens = tokens.toArray();
        else if (!tokens.isUndefined() && !tokens.isNull())
            throw StopReading {};
        // Without tokens the count stays none, which toJson writes as null, not as 0.
        if (!user.tokens.isEmpty())
            user.deviceCount = int(user.tokens.size());
    } catch (const StopReading &) { }
    return user;
}

User User::fromGuestReply(const QJsonObject &data)
{
    User user;
    user.data = data;
    try {
        // The guest reply nests its fields one level deeper, under "guest". Missing maps become
        // empty ones, so an empty reply still gives a "free" user with an empty token and no
        // traffic.
        const QJsonObject guest = objectOn(data.value(QStringLiteral("guest"))).value_or(QJsonObject());
        const QJsonObject token = objectOn(guest.value(QStringLiteral("token"))).value_or(QJsonObject());
        user.token = optionalJsonText(token.value(QStringLiteral("token"))).value_or(QString());
        user.app = optionalJsonText(token.value(QStringLiteral("app")));
        user.uid = optionalJsonText(token.value(QStringLiteral("uid")));
        // Read only now, so a bad access map keeps the token fields.
        const QJsonObject access = objectOn(guest.value(QStringLiteral("access"))).value_or(QJsonObject());
        user.oid = optionalJsonText(access.value(QStringLiteral("oid")));
        user.type = optionalJsonText(access.value(QStringLiteral("type"))).value_or(QStringLiteral("free"));
        user.endTime = parseServerTime(access.value(QStringLiteral("end")));
        user.flow = realOfJson(access.value(QStringLiteral("flow"))).value_or(0.0);
        user.init = parseServerTime(token.value(QStringLiteral("created")));
        // The roles come from the token map but are read after the access map, so a bad access map
        // leaves them empty.
        if (const auto roles = optionalJsonText(token.value(QStringLiteral("roles"))))
            user.roles = roleSetOfText(*roles);
    } catch (const StopReading &) { }
    return user;
}

QJsonObject User::toJson() const
{
    QStringList roleList(roles.begin(), roles.end());
    // A QSet has no fixed order; sorting makes the same roles give the same JSON each time.
    roleList.sort();
    QJsonObject json;
    json.insert(QStringLiteral("data"), data);
    json.insert(QStringLiteral("token"), token);
    json.insert(QStringLiteral("tokens"), tokens);
    json.insert(QStringLiteral("app"), nullableText(app));
    json.insert(QStringLiteral("uid"), nullableText(uid));
    json.insert(QStringLiteral("oid"), nullableText(oid));
    json.insert(QStringLiteral("name"), nullableText(name));
    json.insert(QStringLiteral("email"), nullableText(email));
    json.insert(QStringLiteral("phone"), nullableText(phone));
    json.insert(QStringLiteral("type"), type);
    json.insert(QStringLiteral("roles"), QJsonArray::fromStringList(roleList));
    json.insert(QStringLiteral("point"), point);
    json.insert(QStringLiteral("endTime"), nullableTime(endTime));
    // Null stands for unlimited and is read back as none by fromJson.
    json.insert(QStringLiteral("flow"), flow ? QJsonValue(*flow) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("init"), nullableTime(init));
    json.insert(QStringLiteral("deviceCount"), nullable(deviceCount));
    json.insert(QStringLiteral("checkedInCount"), nullable(checkedInCount));
    json.insert(QStringLiteral("checkInLimit"), nullable(checkInLimit));
    return json;
}

QString User::toString() const
{
    // Only the data map is printed; the other fields, the token among them, are left out.
    return QStringLiteral("User { data: ") + debugMapText(data) + QStringLiteral("}");
}

std::optional<User> currentUser()
{
    // Returns a copy, so changes to it reach the current user only through setCurrentUser.
    return currentUserValue();
}

void setCurrentUser(std::optional<User> user)
{
    currentUserValue() = std::move(user);
}

QString remainingTrafficText(const std::optional<User> &record)
{
    const QString none = QStringLiteral("0 B");
    if (!record)
        return none;
    // Tested before the comparison below, which reads the value and needs one to be there.
    if (!record->flow)
        return QStringLiteral("∞");
    if (*record->flow <= 0)
        return none;
    try {
        return formatBytes(*record->flow);
    } catch (const ValueError &) {
        // A number that formatBytes rejects with a ValueError shows as "0 B", so the error does
        // not reach the caller.
        return none;
    }
}
