/*
 * Runs the account management page: it makes the three sections, passes one user model on to them
 * and checks for a signed-in user. The constructor queues checkSignedIn(), which looks at the
 * model once and, if nobody is signed in, calls the handler that was set or else shows the
 * account-required dialog.
 */
#include "account/pages/account_manage_page_state.h"

#include "account/user_model.h"
#include "core/locale_model.h"
#include "platform/router.h"
#include "shell/dialogs/account_required.h"
#include "shell/routes/root_models.h"

#include <QTimer>

AccountManagePageState::AccountManagePageState(Router *router, QObject *parent)
    : QObject(parent)
    , m_router(router)
    , m_email(new ChangeEmailPageState(this))
    , m_phone(new ChangePhonePageState(this))
    , m_password(new ChangePasswordPageState(this))
{
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &AccountManagePageState::changed);
    // Queued for the event loop, so a model or handler set right after construction still counts.
    QTimer::singleShot(0, this, &AccountManagePageState::checkSignedIn);
}

QString AccountManagePageState::title() const
{
    return text(QStringLiteral("account_manage_title"));
}

void AccountManagePageState::setUserModel(UserModel *model)
{
    m_userModel = model;
    m_email->setUserModel(model);
    m_phone->setUserModel(model);
    m_password->setUserModel(model);
}

QString AccountManagePageState::text(const QString &key) const
{
    return LocaleModel::instance().translate(key);
}

void AccountManagePageState::checkSignedIn()
{
    // Without a model of its own, or once that one is destroyed, the page falls back to the
    // root's.
    UserModel *users = m_userModel ? m_userModel.data() : rootModels().user.data();
    if (users && users->isSignedIn())
        return;
    if (m_accountRequired) {
        m_accountRequired();
        return;
    }
    showAccountRequiredLater(m_router)(QVariant());
}
