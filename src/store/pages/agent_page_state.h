#pragma once

#include "account/user_model.h"
#include "platform/router.h"
#include "shell/routes/route_args.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

// The agent page: the USDT wallet address and contact e-mail of an agent,
// saved as typed, and the ways on to the referral poster and the withdraw
// form. The fields fill once per page; a record that arrives later fills
// only the fields the user has not edited.
class AgentPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QString wallet READ wallet WRITE editWallet NOTIFY fieldsChanged)
    Q_PROPERTY(QString email READ email WRITE editEmail NOTIFY fieldsChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(bool withdrawEnabled READ withdrawEnabled CONSTANT)
    Q_PROPERTY(QString titleText READ titleText NOTIFY textsChanged)
    Q_PROPERTY(QString descText READ descText NOTIFY textsChanged)
    Q_PROPERTY(bool descIsHtml READ descIsHtml NOTIFY textsChanged)

public:
    AgentPageState(Router *context, AgentArgs args, UserModel *users, QObject *parent = nullptr);

    QString wallet() const { return m_wallet; }
    QString email() const { return m_email; }
    // The user typing.
    void editWallet(const QString &text);
    void editEmail(const QString &text);
    bool saving() const { return m_saving; }
    bool withdrawEnabled() const { return m_withdrawEnabled; }
    bool fieldsFilled() const { return m_fieldsFilled; }
    QString titleText() const;
    QString descText() const;
    bool descIsHtml() const;

    // Two action buttons stand side by side from this width on.
    Q_INVOKABLE static bool buttonsSideBySide(qreal width) { return width >= 350; }
    Q_INVOKABLE QString text(const QString &key) const;
    Q_INVOKABLE QString textFirst(const QStringList &keys) const;
    Q_INVOKABLE void save();
    Q_INVOKABLE void goToShare();
    Q_INVOKABLE void goToWithdraw();
    // Runs on every change of the user model, the first time included.
    void fillFields();

Q_SIGNALS:
    void fieldsChanged();
    void savingChanged();
    void textsChanged();

private:
    void setSaving(bool saving);

    QPointer<Router> m_context;
    AgentArgs m_args;
    QPointer<UserModel> m_users;
    QString m_wallet;
    QString m_email;
    bool m_walletEdited = false;
    bool m_emailEdited = false;
    bool m_saving = false;
    bool m_fieldsFilled = false;
    bool m_withdrawEnabled = true;
};
