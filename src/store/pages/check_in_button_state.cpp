/*
 * Shows the check-in state of the current user and carries out a check-in from tap to dialog.
 * onTap starts checkIn(), which needs a signed-in user, fetches the remote config, tests the
 * switch and then lets the user model send the request. The model answers through callbacks:
 * onCheckInSuccess and onCheckInError first put the returned counters into the model, then choose
 * the dialog text and log an analytics event. m_busy blocks a second run meanwhile. The texts and
 * the glyph are computed from the model on each read, so one changed() signal refreshes the whole
 * tile.
 */
#include "store/pages/check_in_button_state.h"

#include "api/api_exception.h"
#include "api/config_consts.h"
#include "core/analytics_service.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/service_registry.h"
#include "shell/network/location_upsell_state.h"
#include "shell/page/loading_overlay.h"
#include "shell/routes/root_models.h"
#include "shell/theme/reward_styles.h"
#include "store/pages/reward_dialogs.h"
#include "store/pages/reward_ui.h"
#include "store/pages/store_page_links.h"

namespace {
// An absent counter becomes empty text, not "0", so a message placeholder is left blank.
QString counterText(const std::optional<int> &value)
{
    return value ? QString::number(*value) : QString();
}
} // namespace

CheckInButtonState::CheckInButtonState(QObject *parent)
    : QObject(parent)
{
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &CheckInButtonState::changed);
    setUserModel(nullptr);
}

void CheckInButtonState::setUserModel(UserModel *users)
{
    m_users = users;
    // The old subscription goes first, or the tile would keep reacting to the previous model. The
    // new one follows whatever users() returns now: the given model, or the root model after null.
    disconnect(m_watch);
    if (UserModel *model = this->users())
        m_watch = connect(model, &UserModel::changed, this, &CheckInButtonState::changed);
    Q_EMIT changed();
}

UserModel *CheckInButtonState::users() const
{
    return m_users ? m_users.data() : rootModels().user.data();
}

bool CheckInButtonState::checkedIn() const
{
    UserModel *model = users();
    return model && model->user() && model->user()->checkedInCount.value_or(0) >= 1;
}

QString CheckInButtonState::label() const
{
    return translated(QStringLiteral("check_in"));
}

QString CheckInButtonState::statusLine() const
{
    UserModel *model = users();
    if (!model || !model->user())
        return {};
    const int limit = model->user()->checkInLimit.value_or(0);
    const int count = model->user()->checkedInCount.value_or(0);
    // Missing counters were read as 0 above, so they end here too. Count 2 with limit 3 goes on as
    // "2/3".
    if (limit < 1 || count < 1)
        return {};
    return LocaleModel::instance().translate(QStringLiteral("checkin_count_status"),
        QString::number(count) + QLatin1Char('/') + QString::number(limit),
        { { QStringLiteral("checkedin_count"), QString::number(count) },
            { QStringLiteral("checkin_limit"), QString::number(limit) } });
}

QString CheckInButtonState::glyph() const
{
    return checkedIn() ? QStringLiteral("check_box") : QStringLiteral("check_box_outline_blank");
}

// The ad is requested before checkIn() tests anything, so a signed-out or busy tap asks for it
// too.
void CheckInButtonState::onTap()
{
    RewardUi::showAd(QStringLiteral("checkin"));
    spawnGuarded(checkIn());
}

QCoro::Task<> CheckInButtonState::checkIn()
{
    UserModel *model = users();
    if (!model || !model->isSignedIn()) {
        RewardUi::requireAccount(nullptr, false);
        co_return;
    }
    if (m_busy)
        co_return;
    // Both this object and the model can be destroyed while the coroutine is suspended, so these
    // guards must be tested after a co_await before a member or the model is used.
    const ResumeGuard self(this);
    QPointer<UserModel> usersModel(model);
    m_busy = true;
    Q_EMIT changed();
    QPointer<LoadingOverlay> overlay = new LoadingOverlay(this);
    RewardUi::showOverlay(overlay);
    auto closeOverlay = [overlay] {
        if (overlay)
            overlay->dismiss();
    };
    // Awaited before "checkin_status" is read, so that a newly fetched value can take effect for
    // this tap.
    QCoro::Task<> config = RewardUi::fetchRemoteConfig();
    co_await std::move(config);
    if (!self || !usersModel) {
        closeOverlay();
        co_return;
    }
    // Lower-cased, so "True" and "ON" count as on; any other text turns check-in off.
    const QString switchText = ConfigConsts::value(QStringLiteral("checkin_status")).toString().toLower();
    if (switchText == QLatin1String("true") || switchText == QLatin1String("1")
        || switchText == QLatin1String("on")) {
        // On this path m_busy is cleared here and not after the await, so the model must call
        // onDone after a failure as well.
        auto onDone = [self, closeOverlay] {
            closeOverlay();
            if (self) {
                self->m_busy = false;
                Q_EMIT self->changed();
            }
        };
        auto onError = [self](std::exception_ptr error) {
            if (self)
                self->onCheckInError(error);
        };
        auto onSuccess = [self](const QJsonObject &data) {
            if (self)
                self->onCheckInSuccess(data);
        };
        QCoro::Task<> request = usersModel->checkIn(onError, onDone, onSuccess);
        co_await std::move(request);
        if (!self)
            co_return;
    } else {
        // No request is sent here, so onDone will not run and m_busy is reset by hand. A remote
        // "checkin_off_msg" wins over the translated one.
        m_busy = false;
        Q_EMIT changed();
        closeOverlay();
        const QString remote = ConfigConsts::value(QStringLiteral("checkin_off_msg")).toString();
        spawnGuarded(showRewardDialog(
            rewardDialog(RewardDialogKind::Error, translated(QStringLiteral("checkin_off_title")),
                remote.isEmpty() ? translated(QStringLiteral("checkin_off_msg")) : remote)));
    }
    closeOverlay();
}

void CheckInButtonState::onCheckInSuccess(const QJsonObject &data)
{
    UserModel *model = users();
    if (!model)
        return;
    if (model->isNewUser())
        model->setNewUser(false);
    // The counters must be applied before they are read below, or the dialog would show the old
    // count.
    model->applyCheckInStatus(data);
    model->notifyListeners();
    const std::optional<User> &user = model->user();
    const std::optional<int> count = user ? user->checkedInCount : std::nullopt;
    const std::optional<int> limit = user ? user->checkInLimit : std::nullopt;
    const QVariantMap extras { { QStringLiteral("checkedInCount"), counterText(count) },
        { QStringLiteral("checkInLimit"), counterText(limit) } };
    spawnGuarded(showRewardDialog(
        rewardDialog(RewardDialogKind::Success, translated(QStringLiteral("checkin_success_title")),
            translated(count ? QStringLiteral("checkin_success_with_count_msg")
                             : QStringLiteral("checkin_success_msg"),
                extras))));
    logEvent({ { QStringLiteral("value"), 1 } });
}

void CheckInButtonState::onCheckInError(std::exception_ptr error)
{
    UserModel *model = users();
    QString kind = QStringLiteral("error");
    QStringList titleKeys { QStringLiteral("checkin_failed_title") };
    QVariant type;
    QJsonObject data;
    QString apiMessage;
    // Rethrown to sort it by type. An ApiException brings a data map; anything else leaves data
    // empty, so it reaches the last branch below with its text as the message.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &api) {
        data = api.errorMap();
        apiMessage = data.value(QStringLiteral("message")).isString() ? api.message() : QString();
    } catch (...) {
        apiMessage = rewardErrorText(error);
    }
    const QString reason = jsonText(data.value(QStringLiteral("reason")));
    QString errorKey = jsonText(data.value(QStringLiteral("error_key")));
    // A refusal can carry counters too, so the model is brought up to date before the dialog texts
    // are built.
    if (model && !data.isEmpty()) {
        model->applyCheckInStatus(data);
        model->notifyListeners();
    }
    QString next;
    const std::optional<QDateTime> nextTime
        = parseServerTime(data.value(QStringLiteral("next_available_checkin_time")));
    // The time is shown in the user's time zone. Without a usable one the error_key is dropped as
    // well, so the general "checked_in" texts are used.
    if (nextTime && nextTime->isValid() && nextTime->date().year() >= 1)
        next = nextTime->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    else
        errorKey.clear();
    const std::optional<User> user = model ? model->user() : std::nullopt;
    QString message;
    if (reason == QLatin1String("not access")) {
        kind = QStringLiteral("warning");
        titleKeys = { QStringLiteral("checkin_not_needed_title") };
        message = translated(QStringLiteral("checkin_not_needed_msg"));
        type = QStringLiteral("not needed");
    } else if (reason == QLatin1String("already checkin")) {
        kind = QStringLiteral("warning");
        const QString prefix = errorKey.isEmpty() ? QString() : errorKey + QLatin1Char('_');
        // An error_key of "daily" tries "daily_checked_in_title" first and "checked_in_title"
        // second. With no key both entries are equal, so one is removed.
        titleKeys = { prefix + QStringLiteral("checked_in_title"), QStringLiteral("checked_in_title") };
        if (prefix.isEmpty())
            titleKeys.removeFirst();
        QStringList messageKeys { prefix + QStringLiteral("checked_in_msg"),
            QStringLiteral("checked_in_msg") };
        if (prefix.isEmpty())
            messageKeys.removeFirst();
        // Without a readable next time the placeholder stays empty.
        message = translatedFirst(messageKeys, std::nullopt,
            { { QStringLiteral("next_available_checkin_time"), next },
                { QStringLiteral("checkedInCount"), counterText(user ? user->checkedInCount : std::nullopt) },
                { QStringLiteral("checkInLimit"), counterText(user ? user->checkInLimit : std::nullopt) } });
        type = QStringLiteral("checked in");
    } else {
        message = !apiMessage.isEmpty() ? apiMessage : reason;
    }
    spawnGuarded(showFailure(kind, titleKeys, message));
    QVariantMap event { { QStringLiteral("value"), 0 } };
    // The two recognised refusals carry a type; other failures are logged with value 0 alone.
    if (type.isValid())
        event.insert(QStringLiteral("type"), type);
    logEvent(event);
}

QCoro::Task<> CheckInButtonState::showFailure(QString kind, QStringList titleKeys, QString message)
{
    const ResumeGuard self(this);
    auto *state = new LocationUpsellState;
    const bool warning = kind == QLatin1String("warning");
    state->setHeaderView(warning ? QStringLiteral("WarningDialogIcon") : QStringLiteral("RewardsErrorIcon"));
    state->setTitleColor(warning ? QColor::fromRgba(0xFFFBC02D) : RewardStyles::errorTitleColor());
    state->setTitle(translatedFirst(titleKeys));
    state->setMessage(message);
    state->setDismissLabel(translated(QStringLiteral("menu_plan")));
    state->setFullWidthDismiss(true);
    state->setCloseButton(true);
    QCoro::Task<QVariant> shown = showRewardDialog(state, QStringLiteral("LocationUpsellDialog"));
    const QVariant result = co_await std::move(shown);
    if (!self)
        co_return;
    // The type is tested first because a QVariant holding the text "share" also converts to true
    // and would open the store. Any other result opens nothing.
    if (result.metaType() == QMetaType::fromType<bool>() && result.toBool())
        StorePageLinks::openRoute(nullptr, QStringLiteral("store"), {}, StorePageLinks::Open::Push);
    else if (result.toString() == QLatin1String("share"))
        StorePageLinks::openRoute(nullptr, QStringLiteral("share"), {}, StorePageLinks::Open::Push);
}

void CheckInButtonState::logEvent(const QVariantMap &parameters)
{
    // Without a registered service the event is dropped.
    if (AnalyticsService *service = ServiceRegistry::instance().find<AnalyticsService>())
        service->logEvent(QStringLiteral("check_in"), parameters);
}
