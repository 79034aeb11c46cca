/*
 * Turns remote settings into poster colours, share links and file names. A setting is looked up
 * under several keys, from specific to general; a colour passes from that lookup through the
 * integer parser, and the caller's fallback is used when either step gives nothing. The link
 * builders end in one function that appends an escaped query to a configured base. Nothing is
 * stored here, so calls may come in any order.
 */
#include "share/poster_config.h"

#include "api/config_consts.h"

#include <QUrl>

QStringList posterConfigKeys(const QString &kind, const QString &setting)
{
    // For the gift kind and the setting "bg" the order is gift_poster_bg, store_credit_poster_bg,
    // poster_bg; other kinds start at their own prefix.
    QStringList keys;
    if (kind == kGiftPosterKind)
        keys << QStringLiteral("gift_poster_") + setting;
    keys << kind + QStringLiteral("_poster_") + setting;
    keys << QStringLiteral("poster_") + setting;
    return keys;
}

std::optional<QString> posterConfigValue(const QString &kind, const QString &setting)
{
    for (const QString &key : posterConfigKeys(kind, setting)) {
        if (ConfigConsts::contains(key))
            return configValue(key);
    }
    return std::nullopt;
}

std::optional<QColor> parseConfigColor(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    quint64 value = 0;
    if (trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        value = trimmed.mid(2).toULongLong(&ok, 16);
    } else {
        // Read as signed so that negative ARGB integers work too: "-16777216" keeps the low bits
        // 0xFF000000, opaque black.
        const qint64 signedValue = trimmed.toLongLong(&ok, 10);
        value = quint64(signedValue);
    }
    if (!ok)
        return std::nullopt;
    return QColor::fromRgba(QRgb(value & 0xFFFFFFFFu));
}

QColor posterConfigColor(const QString &kind, const QString &setting, const QColor &fallback)
{
    const std::optional<QString> value = posterConfigValue(kind, setting);
    if (!value)
        return fallback;
    return parseConfigColor(*value).value_or(fallback);
}

namespace {
QString queryComponent(const QString &text)
{
    // A literal plus is already %2B here, so a plus put in for a space stays unambiguous: "a b+c"
    // becomes "a+b%2Bc".
    return QString::fromLatin1(QUrl::toPercentEncoding(text))
        .replace(QLatin1String("%20"), QLatin1String("+"));
}
} // namespace

QString buildConfigLink(const QString &configKey, const QList<QPair<QString, QString>> &parameters)
{
    if (!ConfigConsts::contains(configKey) || parameters.isEmpty())
        return {};
    const QString base = configValue(configKey);
    QStringList pairs;
    for (const auto &[name, value] : parameters)
        pairs << queryComponent(name) + QLatin1Char('=') + queryComponent(value);
    // A base that already carries a query is extended with & because a second ? would not start
    // new parameters.
    return base + (base.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?'))
        + pairs.join(QLatin1Char('&'));
}

QString buildStoreCreditLink(const QString &code, const QString &userId)
{
    if (code.isEmpty())
        return {};
    QList<QPair<QString, QString>> parameters { { QStringLiteral("sc"), code } };
    if (!userId.isEmpty())
        parameters.append({ QStringLiteral("u"), userId });
    return buildConfigLink(QStringLiteral("store_credit_link"), parameters);
}

QString buildReferralLink(const std::optional<QString> &userId)
{
    if (!userId || userId->isEmpty())
        return {};
    return buildConfigLink(QStringLiteral("referral_link"), { { QStringLiteral("u"), *userId } });
}

QString giftPosterFileName(const QString &code)
{
    QString kept;
    for (const QChar c : code) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_'
            || u == '-')
            kept.append(c);
    }
    // A code such as "../" loses all its characters and gives korvinet_gift_poster.png, while
    // "AB/12" gives korvinet_gift_AB12.png.
    if (kept.isEmpty())
        kept = QStringLiteral("poster");
    return QStringLiteral("korvinet_gift_") + kept + QStringLiteral(".png");
}
