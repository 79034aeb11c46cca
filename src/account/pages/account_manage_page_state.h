/*
 * Declares the object behind the account management page, which gives QML the e-mail, phone and
 * password sections. Each section keeps its own form; this class adds the title, the shared user
 * model and the sign-in check. The model and the handler have to be set before control returns to
 * the event loop, since the check runs from there once.
 */
#pragma once

#include "account/pages/change_email_page_state.h"
#include "account/pages/change_password_page_state.h"
#include "account/pages/change_phone_page_state.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class Router;

// The account management page: its three independent sections.
class AccountManagePageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(ChangeEmailPageState *email READ email CONSTANT)
    Q_PROPERTY(ChangePhonePageState *phone READ phone CONSTANT)
    Q_PROPERTY(ChangePasswordPageState *passwordSection READ passwordSection CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)

public:
    explicit AccountManagePageState(Router *router, QObject *parent = nullptr);

    // Every section reads this model (default: the root view's).
    void setUserModel(UserModel *model);
    // Default: the account-required dialog in place of this page.
    void setAccountRequired(std::function<void()> show) { m_accountRequired = std::move(show); }

    ChangeEmailPageState *email() const { return m_email; }
    ChangePhonePageState *phone() const { return m_phone; }
    ChangePasswordPageState *passwordSection() const { return m_password; }
    Q_INVOKABLE QString text(const QString &key) const;
    QString title() const;

Q_SIGNALS:
    // Sent when the language changes, so QML reads the title again.
    void changed();

private:
    void checkSignedIn();

    QPointer<Router> m_router;
    QPointer<UserModel> m_userModel;
    std::function<void()> m_accountRequired;
    // Children of this object, made in the constructor and not replaced, which is why their
    // properties can be CONSTANT.
    ChangeEmailPageState *m_email = nullptr;
    ChangePhonePageState *m_phone = nullptr;
    ChangePasswordPageState *m_password = nullptr;
};
