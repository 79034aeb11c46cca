#pragma once

#include "share/pages/poster_page_state.h"
#include "shell/routes/route_args.h"

// The user's referral poster with the personalisation and actions panels.
// Its texts live in the settings and on screen only; the server sees them
// only inside a mail.
class SharePosterPageState : public PosterPageState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")

public:
    static inline const QString kMessageKey = QStringLiteral("share_poster_msg");
    static inline const QString kSenderKey = QStringLiteral("poster_sender_name");

    SharePosterPageState(SharePosterArgs args, UserModel *user, PrefsStore *prefs, QObject *parent = nullptr);

    QString title() const override;
    QString fileName() const override;
    QString posterUserId() const;
    QString referralLink() const;
    static QString defaultMessage();
    static QString defaultSenderName();

private:
    void onEdited();
    void onReset();
    void rebuild();

    SharePosterArgs m_args;
};
