/*
 * Builds the inputs of the gift and referral posters and the ordered translation keys for their
 * labels. Both builders take a given link first and otherwise build one from the ids; a configured
 * link is the last resort and serves the QR code only.
 */
#include "share/poster_builders.h"

#include "api/config_consts.h"
#include "core/locale_model.h"
#include "share/poster_config.h"

namespace {
std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}
} // namespace

PosterInputs giftCardPoster(const GiftPosterData &data, const LocaleModel &locale)
{
    PosterInputs inputs;
    inputs.kind = kGiftPosterKind;
    const QString primary = data.givenLink ? *data.givenLink : buildStoreCreditLink(data.code, data.userId);
    QString qr = primary;
    // A given link, even an empty one, rules out the configured link. With no code, no given link
    // and nothing built, the QR code shows the configured one.
    if (data.code.isEmpty() && primary.isEmpty() && !data.givenLink)
        qr = configValue(QStringLiteral("store_credit_poster_link"));
    inputs.qrLink = nonEmpty(qr);
    if (data.state) {
        const QString &state = *data.state;
        const QString label = locale.translateFirst(
            { QStringLiteral("gift_") + state + QStringLiteral("_label"),
                QStringLiteral("store_credit_") + state + QStringLiteral("_label"), state },
            QString());
        // The "enable" state gets no label, nor does one whose lookup comes back empty.
        if (!label.isEmpty() && state != QLatin1String("enable"))
            inputs.statusLabel = label;
    }
    inputs.message = data.message;
    inputs.senderName = data.senderName;
    inputs.code = nonEmpty(data.code);
    inputs.linkMissing = primary.isEmpty();
    return inputs;
}

PosterInputs referralPoster(const ReferralPosterData &data, const LocaleModel &locale)
{
    PosterInputs inputs;
    inputs.kind = kReferralPosterKind;
    const QString primary = data.givenLink ? *data.givenLink : buildReferralLink(data.userId);
    QString qr = primary;
    if (data.userId.isEmpty() && primary.isEmpty() && !data.givenLink)
        qr = configValue(QStringLiteral("share_poster_link"));
    inputs.qrLink = nonEmpty(qr);
    // An empty message is replaced by the translated default here, whereas giftCardPoster passes
    // its message on unchanged.
    inputs.message
        = data.message.isEmpty() ? locale.translate(QStringLiteral("share_poster_msg")) : data.message;
    inputs.senderName = data.senderName;
    inputs.code = nonEmpty(data.userId);
    // Judged by the primary link, not the QR link, so a poster showing the configured fallback
    // still counts as lacking its own.
    inputs.linkMissing = primary.isEmpty();
    return inputs;
}

QStringList posterCodeLabelKeys(const QString &kind)
{
    QStringList keys = posterConfigKeys(kind, QStringLiteral("code_label"));
    if (kind == kGiftPosterKind)
        keys << QStringLiteral("gift_code_label");
    // The key built from the kind goes last, behind the configured keys and, for gifts, the shared
    // gift label.
    keys << kind + QStringLiteral("_code_label");
    return keys;
}

QStringList posterQrCaptionKeys(const QString &kind, bool linkMissing)
{
    QStringList keys;
    // The alternative captions go in front of the regular ones, which stay in the list behind
    // them.
    if (linkMissing)
        keys << posterConfigKeys(kind, QStringLiteral("qr_alt_label"));
    keys << posterConfigKeys(kind, QStringLiteral("qr_label"));
    return keys;
}
