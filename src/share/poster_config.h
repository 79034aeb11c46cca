#pragma once

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// The poster kinds: a gift card handed to somebody else, and the user's own
// referral poster.
inline const QString kGiftPosterKind = QStringLiteral("store_credit");
inline const QString kReferralPosterKind = QStringLiteral("share");

// The keys that name one poster setting, most specific first.
QStringList posterConfigKeys(const QString &kind, const QString &setting);
// The remote value of the first of those keys that is present, even when it
// holds an empty text; none when no key is present.
std::optional<QString> posterConfigValue(const QString &kind, const QString &setting);
// A decimal or "0x" hexadecimal integer whose low 32 bits are an ARGB colour.
std::optional<QColor> parseConfigColor(const QString &text);
QColor posterConfigColor(const QString &kind, const QString &setting, const QColor &fallback);

// The remote link under configKey with the parameters as its query; "" when
// the key is absent or there are no parameters.
QString buildConfigLink(const QString &configKey, const QList<QPair<QString, QString>> &parameters);
QString buildStoreCreditLink(const QString &code, const QString &userId);
QString buildReferralLink(const std::optional<QString> &userId);

// A file name the code cannot steer out of its folder: only [A-Za-z0-9_-]
// of the code are kept.
QString giftPosterFileName(const QString &code);
inline const QString kReferralPosterFileName = QStringLiteral("korvinet_poster.png");
