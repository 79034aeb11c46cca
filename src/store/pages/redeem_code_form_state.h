#pragma once

#include "account/user_model.h"
#include "platform/router.h"
#include "store/store_model.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <exception>
#include <optional>

class Router;
class StoreModel;
class UserModel;

// The redeem-code form: the code field's text, the busy flag that drops a
// second submit, and the redeem with its dialogs.
class RedeemCodeFormState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its page")
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool showDescription READ showDescription NOTIFY textsChanged)
    Q_PROPERTY(QString titleText READ titleText NOTIFY textsChanged)
    Q_PROPERTY(QString hintText READ hintText NOTIFY textsChanged)
    Q_PROPERTY(QString descriptionText READ descriptionText NOTIFY textsChanged)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY textsChanged)

public:
    // Without a code, the clipboard's install link may bring one.
    RedeemCodeFormState(Router *context, std::optional<QString> code, UserModel *users, StoreModel *store,
        QObject *parent = nullptr);

    QString code() const { return m_code; }
    void setCode(const QString &code);
    bool busy() const { return m_busy; }
    bool showDescription() const;
    QString titleText() const;
    QString hintText() const;
    QString descriptionText() const;
    QString buttonText() const;

    // The button and the field's keyboard action.
    Q_INVOKABLE void submit();
    // The failure dialog of a redeem.
    static void showRedeemFailed(std::exception_ptr error);
    // A finished clipboard read (also after the form was made).
    QCoro::Task<> fillFromInstallLink();

Q_SIGNALS:
    void codeChanged();
    void busyChanged();
    void textsChanged();

private:
    void setBusy(bool busy);
    QCoro::Task<> showSuccess();

    QPointer<Router> m_context;
    QPointer<UserModel> m_users;
    QPointer<StoreModel> m_store;
    QString m_code;
    bool m_busy = false;
};
