/*
 * Keeps what the account page shows in step with the user model. A change in the model or the
 * language leads to refresh(), which recomputes the kind and name, emits changed() and then either
 * starts the page tour or queues the account-required dialog. deleteAccount() leaves the asking
 * and deleting to the dialog code and notes a confirmation in m_justDeleted, which holds back the
 * account-required dialog.
 */
#include "account/pages/account_page_state.h"

#include "account/account_input.h"
#include "account/pages/delete_account_dialog_state.h"
#include "account/user_model.h"
#include "api/remote_config.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/router.h"
#include "shell/dialogs/account_required.h"
#include "shell/page/page_tour.h"
#include "shell/routes/open_route.h"
#include "shell/routes/root_models.h"

#include <QTimer>

#include <functional>

AccountPageState::AccountPageState(Router *router, QObject *parent)
    : QObject(parent)
    , m_router(router)
    , m_deleteAllowed(RemoteConfig::isConfigSwitchOn(QStringLiteral("acc_deletion_status")))
{
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &AccountPageState::refresh);
    // Subscribes to the root's model until another one is set.
    setUserModel(nullptr);
    QTimer::singleShot(0, this, &AccountPageState::refresh);
}

void AccountPageState::setUserModel(UserModel *model)
{
    m_userModel = model;
    // Without this the former model would go on triggering refresh().
    disconnect(m_userConnection);
    if (UserModel *users = userModel())
        m_userConnection = connect(users, &UserModel::changed, this, &AccountPageState::refresh);
}

UserModel *AccountPageState::userModel() const
{
    return m_userModel ? m_userModel.data() : rootModels().user.data();
}

QString AccountPageState::badgePath() const
{
    // A kind with no badge of its own gets the free one: "vip" gives vip_badge.png, while "trial"
    // would give free_badge.png.
    const QString kind = m_accountKind == QLatin1String("vip") || m_accountKind == QLatin1String("regular")
        ? m_accountKind
        : QStringLiteral("free");
    return QStringLiteral("assets/images/themes/{{theme}}/%1_badge.png").arg(kind);
}

QString AccountPageState::text(const QString &key, const QVariantMap &extras) const
{
    return LocaleModel::instance().translate(key, std::nullopt, extras);
}

void AccountPageState::refresh()
{
    UserModel *users = userModel();
    const std::optional<User> user = users ? users->user() : std::nullopt;
    const QString kind = user ? user->type : QString();
    m_accountKind = kind.isEmpty() ? QStringLiteral("free") : kind;
    const QString name = user ? user->name.value_or(QString()) : QString();
    m_displayName = isPhoneNumber(name) ? normalizePhoneNumber(name) : name;
    Q_EMIT changed();
    if (users && users->isSignedIn()) {
        showPageTour(QStringLiteral("account"));
        return;
    }
    // Several changes in a row queue one dialog check, not one each.
    if (m_requiredPending)
        return;
    m_requiredPending = true;
    QTimer::singleShot(0, this, [this] {
        m_requiredPending = false;
        // The state is read when the queued check runs, because the user may have signed in or
        // confirmed the deletion since.
        if (m_justDeleted)
            return;
        UserModel *users = userModel();
        if (users && users->isSignedIn())
            return;
        spawnGuarded(showAccountRequiredDialog(m_router, true));
    });
}

void AccountPageState::openManage()
{
    openRoute(QStringLiteral("accountManage"), m_router ? m_router.data() : nullptr);
}

void AccountPageState::deleteAccount()
{
    QPointer<AccountPageState> self(this);
    auto onResult = [self](bool deleted) {
        // The page may be gone by the time the dialog is answered.
        if (self && deleted) {
            self->m_justDeleted = true;
            Q_EMIT self->changed();
        }
    };
    // The router and the callback are parameters, not captures: a coroutine keeps its own copies
    // of parameters, while captures would die with the temporary lambda at the end of this
    // statement.
    spawnGuarded([](QPointer<Router> router, std::function<void(bool)> onResult) -> QCoro::Task<> {
        QCoro::Task<std::optional<bool>> shown = confirmDeleteAccount(router);
        const std::optional<bool> result = co_await std::move(shown);
        onResult(result.value_or(false));
    }(m_router, onResult));
}
