#pragma once

#include "core/store_credit.h"
#include "share/pages/poster_page_state.h"
#include "shell/routes/route_args.h"

#include <chrono>
#include <functional>
#include <optional>

// One gift card as a poster. While it is not redeemed the texts can be
// personalised and stored with the card, the image saved or shared and the
// code mailed; a redeemed card shows who redeemed it and when. Texts the
// server holds for the card are never written to the settings.
class GiftCardPageState : public PosterPageState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(bool unused READ unused NOTIFY changed)
    Q_PROPERTY(QVariantMap info READ info NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds kLookupThrottle { 60000 };
    static inline const QString kMessageKey = QStringLiteral("store_credit_poster_msg");
    static inline const QString kSenderKey = QStringLiteral("poster_sender_name");

    GiftCardPageState(GiftCodeArgs args, UserModel *user, PrefsStore *prefs, QObject *parent = nullptr);

    QString title() const override;
    QString fileName() const override;
    const std::optional<StoreCredit> &card() const { return m_card; }
    QString code() const;
    QString giftLink() const;
    bool saveEnabled() const;
    bool unused() const { return m_card && m_card->isUnused(); }
    // The information card's parts; "show" false when it has none.
    QVariantMap info() const;
    QString defaultMessage() const;
    static QString defaultSenderName();

    void saveImage() override;
    void shareImage() override;
    // The personalisation panel's save, and the first step of every image
    // action: stores the texts with the card, not awaited.
    void serverSave();

    // Sends the texts; on success replaces the user's credit and calls
    // onDone with the new record (none when the list holds no such card).
    static QCoro::Task<> savePosterText(UserModel *userModel, QString code, QString message,
        QString senderName, std::function<void(const std::optional<StoreCredit> &)> onDone);

private:
    void setUp();
    void lookUp(const QString &number);
    void startTexts();
    void onEdited();
    void onReset();
    void rebuild();

    GiftCodeArgs m_args;
    std::optional<StoreCredit> m_card;
};
