/*
 * Turns the loosely typed values of a navigation into the argument struct of the named page.
 * routeArgMap picks one source, the extra map or the query, and parseRouteArgs reads it through a
 * Reader. The Reader's accessors answer a missing or unfit value with none or a default, so a page
 * sees optional fields and not conversion errors. The Reader keeps only a reference to the map, so
 * the map must outlive it.
 */
#include "shell/routes/route_args.h"

#include "core/helpers.h"

#include <QJSValue>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

class Reader
{
public:
    explicit Reader(const RouteArgMap &map)
        : m_map(map)
    { }

    bool has(const QString &key) const { return m_map.values.contains(key); }
    QVariant raw(const QString &key) const { return m_map.values.value(key); }

    // An absent key and a null value both give none, while an empty text stays a text. Other kinds
    // go through toString: the number 5 reads as "5", a map as an empty text.
    std::optional<QString> text(const QString &key) const
    {
        const auto it = m_map.values.constFind(key);
        if (it == m_map.values.constEnd() || it->isNull())
            return std::nullopt;
        return it->toString();
    }
    QString text(const QString &key, const QString &fallback) const { return text(key).value_or(fallback); }
    bool truth(const QString &key) const { return isTruthy(raw(key)); }
    // Presence is judged by the key alone: a key that holds null still gets its answer from
    // isTruthy, where text() would report none.
    std::optional<bool> truthIfPresent(const QString &key) const
    {
        return has(key) ? std::optional<bool>(truth(key)) : std::nullopt;
    }
    std::optional<qint64> whole(const QString &key) const
    {
        // Parsing goes through the text, so 3 and "3" both give 3. An absent key becomes an empty
        // text, which fails to parse just as "2.5", "abc" or a number beyond 64 bits does; all of
        // these give none.
        bool ok = false;
        const qint64 value = text(key, QString()).toLongLong(&ok);
        return ok ? std::optional<qint64>(value) : std::nullopt;
    }
    // "prev" counts only when it came in an extra map.
    QString prev(const QString &routeName) const
    {
        // From a query the page's own name stands in even if the query has a "prev": login then
        // gets "login".
        return m_map.fromExtra ? text(QStringLiteral("prev"), routeName) : routeName;
    }
    // The stored type must be exactly T. Nothing is converted, so a map that merely describes a T
    // gives none.
    template <typename T> std::optional<T> typed(const QString &key) const
    {
        const QVariant value = raw(key);
        if (value.metaType() == QMetaType::fromType<T>())
            return value.value<T>();
        return std::nullopt;
    }
    // A C++ text callback, or a script function from a QML caller.
    std::optional<RouteTextCallback> textCallback(const QString &key) const
    {
        if (auto callback = typed<RouteTextCallback>(key))
            return callback;
        const QVariant value = raw(key);
        if (value.metaType() != QMetaType::fromType<QJSValue>() || !value.value<QJSValue>().isCallable())
            return std::nullopt;
        // The callback holds its own copy of the function, because the argument map it came from
        // ends with the parsing.
        return RouteTextCallback([function = value.value<QJSValue>()](
                                     const QString &text) mutable { function.call({ QJSValue(text) }); });
    }
    std::optional<PhoneNumber> phone() const
    {
        // A ready PhoneNumber under "phone" wins; otherwise the number is sought in the whole
        // argument map.
        if (auto typedPhone = typed<PhoneNumber>(QStringLiteral("phone")))
            return typedPhone;
        return phoneFromRouteArgs(m_map.values);
    }
    // Only "pass_set" is let through; a missing or unknown type becomes "register".
    QString accountFlowType() const
    {
        const auto type = text(QStringLiteral("type"));
        return type == QLatin1String("pass_set") ? QStringLiteral("pass_set") : QStringLiteral("register");
    }

private:
    const RouteArgMap &m_map;
};

// Collects the payment's fields from the top level of the arguments and lays them over a "payment"
// map if one was given. Without such a map the result has all six keys, the missing ones as null
// entries.
QVariantMap paymentMap(const Reader &in)
{
    auto value = [&in](const QString &key) -> QVariant {
        const auto text = in.text(key);
        return text ? QVariant(*text) : QVariant();
    };
    QVariantMap built;
    for (const char *key : { "oid", "method", "amount", "expire", "mode" })
        built.insert(QLatin1String(key), value(QLatin1String(key)));
    const QVariant payurl = value(QStringLiteral("payurl"));
    // "url" is read only when "payurl" is absent or null; an empty "payurl" still wins.
    built.insert(QStringLiteral("payurl"), payurl.isNull() ? value(QStringLiteral("url")) : payurl);

    const QVariant given = in.raw(QStringLiteral("payment"));
    if (given.metaType() != QMetaType::fromType<QVariantMap>())
        return built;
    QVariantMap payment = given.toMap();
    // Only keys that the given map already has are overwritten, and only by values that are not
    // null. With payment {oid: "A", amount: null} and top-level amount "9" and mode "x", the
    // result is {oid: "A", amount: "9"}: oid has no replacement, and mode is not added.
    for (auto it = payment.begin(); it != payment.end(); ++it) {
        const QVariant replacement = built.value(it.key());
        if (!replacement.isNull())
            it.value() = replacement;
    }
    return payment;
}

// All or nothing: one item that is not a map makes the whole list none, while an empty list passes
// as an empty list.
std::optional<QVariantList> listOfMaps(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<QVariantList>())
        return std::nullopt;
    const QVariantList list = value.toList();
    for (const QVariant &item : list)
        if (item.metaType() != QMetaType::fromType<QVariantMap>())
            return std::nullopt;
    return list;
}

} // namespace

// The two sources are not mixed. An extra map, even an empty one, hides the query completely; an
// extra of any other kind is ignored and the query is used.
RouteArgMap routeArgMap(const RouteState &state)
{
    RouteArgMap map;
    if (state.extra.metaType() == QMetaType::fromType<QVariantMap>()) {
        map.values = state.extra.toMap();
        map.fromExtra = true;
        return map;
    }
    for (auto it = state.query.begin(); it != state.query.end(); ++it)
        map.values.insert(it.key(), it.value());
    return map;
}

RouteArgs parseRouteArgs(const QString &name, const RouteState &state)
{
    const RouteArgMap map = routeArgMap(state);
    const Reader in(map);
    const QString s_type = QStringLiteral("type");

    if (name == QLatin1String("login"))
        return LoginArgs { in.text(QStringLiteral("name")), in.text(QStringLiteral("password")),
            in.prev(name) };
    if (name == QLatin1String("code"))
        return CodeArgs { in.accountFlowType(), in.text(QStringLiteral("name"), QString()), in.prev(name),
            in.phone() };
    if (name == QLatin1String("register")) {
        RegisterArgs args;
        args.type = in.accountFlowType();
        const auto accType = in.text(QStringLiteral("accType"));
        // An unknown account type is left as none, so the page can tell it from the three known
        // ones.
        if (accType == QLatin1String("email") || accType == QLatin1String("phone")
            || accType == QLatin1String("username"))
            args.accType = accType;
        args.name = in.text(QStringLiteral("name"), QString());
        args.username = in.text(QStringLiteral("username"), QString());
        args.phone = in.phone();
        args.prev = in.prev(name);
        // Only the digits are kept: "12-3 4" becomes "1234". A code without digits becomes an
        // empty text, not none.
        if (const auto code = in.text(QStringLiteral("code")))
            args.code = QString(*code).remove(QRegularExpression(QStringLiteral("[^0-9]")));
        args.referral = in.text(QStringLiteral("referral"));
        args.sub = in.truthIfPresent(QStringLiteral("sub"));
        return args;
    }
    if (name == QLatin1String("nodes")) {
        const auto type = in.text(s_type);
        // The type is handed on as it came, even when unknown; only the tab falls back to 0.
        const int tab = type == QLatin1String("regular") ? 1 : type == QLatin1String("vip") ? 2 : 0;
        return NodesArgs { type, tab };
    }
    if (name == QLatin1String("store"))
        return StoreArgs { in.text(s_type), in.text(QStringLiteral("coupon")), in.text(QStringLiteral("id")),
            in.text(QStringLiteral("pid")), in.whole(QStringLiteral("devices")) };
    if (name == QLatin1String("paymentPending")) {
        PaymentArgs args;
        args.payment = paymentMap(in);
        // Either sign is enough: a truthy "qrcode" flag or a "mode" that spells qrcode in any
        // letter case.
        args.qrcode = in.truth(QStringLiteral("qrcode"))
            || in.text(QStringLiteral("mode"), QString()).toLower() == QLatin1String("qrcode");
        args.fromOid = in.text(QStringLiteral("fromOid"));
        args.currentOrder = in.typed<Access>(QStringLiteral("currentOrder"));
        args.upgradeOrder = in.typed<Access>(QStringLiteral("upgradeOrder"));
        args.linkOpened = in.truthIfPresent(QStringLiteral("linkOpened"));
        return args;
    }
    if (name == QLatin1String("paymentStatus")) {
        auto link = in.text(QStringLiteral("link"));
        // "url" stands in only for an absent or null "link".
        if (!link)
            link = in.text(QStringLiteral("url"));
        return PaymentStatusArgs { in.text(QStringLiteral("status")), link,
            in.truthIfPresent(QStringLiteral("success")) };
    }
    if (name == QLatin1String("couponCenter"))
        return CouponCenterArgs { int(in.whole(QStringLiteral("tab")).value_or(0)),
            in.text(QStringLiteral("code")) };
    // Shares the coupon centre's arguments but is fixed to tab 1, whatever "tab" the navigation
    // carries.
    if (name == QLatin1String("redeem"))
        return CouponCenterArgs { 1, in.text(QStringLiteral("code")) };
    if (name == QLatin1String("share"))
        return ShareArgs { in.text(QStringLiteral("scrollTo")) };
    if (name == QLatin1String("sharePoster"))
        return SharePosterArgs { in.text(QStringLiteral("uid")), in.text(QStringLiteral("referral_link")) };
    if (name == QLatin1String("giftCode")) {
        GiftCodeArgs args;
        args.card = in.typed<StoreCredit>(QStringLiteral("card"));
        // With a truthy "custom" the card's fields lie directly among the arguments, so the whole
        // map is read as the card's JSON. A StoreCredit object under "card" goes first.
        if (!args.card && in.truth(QStringLiteral("custom")))
            args.card = StoreCredit::fromJson(QJsonObject::fromVariantMap(map.values));
        args.cardNo = in.text(QStringLiteral("card_no"));
        args.giftLink = in.text(QStringLiteral("gift_link"));
        return args;
    }
    if (name == QLatin1String("agentPage"))
        return AgentArgs { in.textCallback(QStringLiteral("onBack")) };
    if (name == QLatin1String("faq"))
        return FaqArgs { in.text(QStringLiteral("title")), in.truth(QStringLiteral("contain")) };
    if (name == QLatin1String("unbind"))
        return UnbindArgs { listOfMaps(in.raw(QStringLiteral("tokens"))),
            in.typed<RoutePendingTextCallback>(QStringLiteral("login")) };
    if (name == QLatin1String("webPage"))
        return WebPageArgs { in.text(QStringLiteral("initUrl"), QString()) };
    if (name == QLatin1String("recoverUsername"))
        return RecoverUsernameArgs { in.textCallback(QStringLiteral("setRecoveredCred")) };
    return NoRouteArgs {};
}
