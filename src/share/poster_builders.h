#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class LocaleModel;

// What a poster card draws, decided from the page's data.
struct PosterInputs
{
    QString kind;
    QString message;
    QString senderName;
    std::optional<QString> code; // none: no code box
    std::optional<QString> qrLink; // none: no QR row
    std::optional<QString> statusLabel; // none: no label under the code
    bool linkMissing = false;
};

struct GiftPosterData
{
    QString code;
    std::optional<QString> givenLink;
    QString message;
    QString senderName;
    std::optional<QString> state;
    QString userId; // the signed-in user's, or ""
};
PosterInputs giftCardPoster(const GiftPosterData &data, const LocaleModel &locale);

struct ReferralPosterData
{
    QString userId;
    std::optional<QString> givenLink;
    QString message;
    QString senderName;
};
PosterInputs referralPoster(const ReferralPosterData &data, const LocaleModel &locale);

QStringList posterCodeLabelKeys(const QString &kind);
QStringList posterQrCaptionKeys(const QString &kind, bool linkMissing);
