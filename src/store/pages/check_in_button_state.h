#pragma once

#include "account/user_model.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <exception>

// The check-in tile of the home page: its label and count line, and the
// check-in with its dialogs. Made by its view; the user model is the root
// view's unless set.
class CheckInButtonState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool checkedIn READ checkedIn NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(QString glyph READ glyph NOTIFY changed)

public:
    explicit CheckInButtonState(QObject *parent = nullptr);

    void setUserModel(UserModel *users);
    UserModel *users() const;
    bool busy() const { return m_busy; }
    // At least one check-in counted.
    bool checkedIn() const;
    QString label() const;
    // "count/limit" (translated) when both counters are 1 or more, else "".
    QString statusLine() const;
    QString glyph() const;

    Q_INVOKABLE void onTap();
    QCoro::Task<> checkIn();
    void onCheckInSuccess(const QJsonObject &data);
    void onCheckInError(std::exception_ptr error);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> showFailure(QString kind, QStringList titleKeys, QString message);
    void logEvent(const QVariantMap &parameters);

    QPointer<UserModel> m_users;
    QMetaObject::Connection m_watch;
    bool m_busy = false;
};
