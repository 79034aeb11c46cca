/*
 * Loads the user names known for this device, keeps one selected and hands it back through a
 * callback in the route arguments. The first load starts by itself from the event loop; loading
 * guards against a second one running beside it. The selection is either empty or an entry of the
 * current list.
 */
#include "account/pages/recover_username_page_state.h"

#include "account/user_model.h"
#include "account/username_recovery.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/router.h"
#include "shell/routes/root_models.h"

#include <QTimer>

RecoverUsernamePageState::RecoverUsernamePageState(Router *router, RecoverUsernameArgs args, QObject *parent)
    : QObject(parent)
    , m_router(router)
    , m_args(std::move(args))
{
    // Once the owner had its chance to hand in a model.
    QTimer::singleShot(0, this, [this] { spawnGuarded(loadUsernames()); });
}

// Only stores the model; it is looked up when loadUsernames runs, so a model set right after
// construction serves the first load.
void RecoverUsernamePageState::setUserModel(UserModel *model)
{
    m_userModel = model;
}

UserModel *RecoverUsernamePageState::userModel() const
{
    return m_userModel ? m_userModel.data() : rootModels().user.data();
}

void RecoverUsernamePageState::select(const QString &name)
{
    // Names outside the list are ignored, which keeps the selection valid.
    if (name == m_selected || !m_names.contains(name))
        return;
    m_selected = name;
    Q_EMIT changed();
}

QString RecoverUsernamePageState::buttonLabel() const
{
    // A masked name cannot be filled in, as finish passes an empty string for it, so the label
    // promises only the way to the sign-in page.
    if (isMaskedName(m_selected))
        return text(QStringLiteral("go_to_login_btn"));
    return textFirst({ QStringLiteral("login_pre_filled_cred"), QStringLiteral("go_to_login_btn") });
}

QCoro::Task<> RecoverUsernamePageState::loadUsernames()
{
    UserModel *model = userModel();
    if (!model || m_loading)
        co_return;
    const ResumeGuard self(this);
    m_loading = true;
    Q_EMIT changed();
    // A failure shows no message here: it leaves an empty list with no selection. The guard is
    // copied into both callbacks, as they may run after the page is gone.
    std::function<void(std::exception_ptr)> onError = [self](std::exception_ptr) {
        if (!self)
            return;
        self->m_names.clear();
        self->m_selected.clear();
        self->m_loading = false;
        Q_EMIT self->changed();
    };
    std::function<void(const QStringList &)> onDone = [self](const QStringList &names) {
        if (!self)
            return;
        self->m_names = names;
        // The first name is preselected: for "ann", "bob" the selection becomes "ann", replacing
        // any earlier choice.
        self->m_selected = names.isEmpty() ? QString() : names.first();
        self->m_loading = false;
        Q_EMIT self->changed();
    };
    QCoro::Task<> load = loadUsernamesForDevice(*model, onError, onDone);
    co_await std::move(load);
    if (!self)
        co_return;
    // A refused session took its own path: the page stops loading all the same.
    if (self && m_loading) {
        m_loading = false;
        Q_EMIT changed();
    }
}

void RecoverUsernamePageState::finish()
{
    // Both the holder and the callable in it are tested before the call. The name is handed over
    // before the pop, and also when the router cannot pop.
    if (m_args.setRecoveredCred && *m_args.setRecoveredCred)
        (*m_args.setRecoveredCred)(isMaskedName(m_selected) ? QString() : m_selected);
    if (m_router && m_router->canPop())
        m_router->pop();
}

QString RecoverUsernamePageState::text(const QString &key) const
{
    return LocaleModel::instance().translate(key);
}

QString RecoverUsernamePageState::textFirst(const QStringList &keys) const
{
    return LocaleModel::instance().translateFirst(keys);
}
