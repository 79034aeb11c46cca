/*
 * Decides which notices the home page gives and remembers how often its popup has been shown. The
 * popup's text comes from remote config; the last text shown goes to secure storage and the count
 * of showings to the preferences, with a working copy of the count and the opt-out kept in the
 * object. showHomePopup weighs these, builds the dialog state and hands it to showCountedPopup,
 * which finishes the counting even when the page is gone by then. The expiry notice leaves as a
 * signal for the view to draw, and the notice bar reads its text and link from config on demand.
 */
#include "shell/pages/home_notices.h"

#include "account/user_model.h"
#include "api/config_consts.h"
#include "api/remote_config.h"
#include "content/link_opener.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "core/secure_storage.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/router.h"
#include "platform/service_registry.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/pages/connection_dialogs.h"
#include "shell/routes/root_models.h"
#include "shell/theme/brand_theme.h"

std::chrono::milliseconds HomeNotices::expiryNoticeDuration { 10000 };

HomeNotices::HomeNotices(Router *router, QObject *parent)
    : QObject(parent)
    , m_router(router)
{ }

namespace {
// What a closed dialog hands back. The exception travels as a value, so the count is stored and
// the caller can put its own state in order before the failure is thrown on.
struct CountedShowing
{
    QVariant result;
    std::exception_ptr failure;
    int count = 0;
};

// Shows the home popup and counts the showing however the dialog closes,
// also when the page that opened it is replaced meanwhile, so a text never
// gets more turns than the limit.
QCoro::Task<CountedShowing> showCountedPopup(
    PopupDialogState *state, QString text, int countBefore, int limit, std::shared_ptr<bool> optOut)
{
    CountedShowing showing;
    try {
        QCoro::Task<QVariant> shown = DialogHost::instance().show(QStringLiteral("PopupDialog"), state);
        showing.result = co_await std::move(shown);
    } catch (...) {
        showing.failure = std::current_exception();
    }
    // A ticked opt-out uses up all remaining turns at once. With a limit of 3 and 1 showing
    // before, a plain close gives 2 and a ticked one gives 3, which the next call meets as the
    // limit.
    showing.count = *optOut ? limit : countBefore + 1;
    // The text is passed as a parameter because a coroutine copies its parameters into its own
    // frame; a capture would live in the temporary lambda and be gone once the write suspends. The
    // writes are not waited for, so the caller goes on at once.
    spawnGuarded([](QString value) -> QCoro::Task<> {
        QCoro::Task<bool> write = secureWrite(QStringLiteral("homeNotice"), value);
        co_await std::move(write);
    }(text));
    if (PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>())
        spawnGuarded([](PrefsStore *store, int count) -> QCoro::Task<> {
            QCoro::Task<bool> write = store->setInt(QStringLiteral("homeNoticePopupCount"), count);
            co_await std::move(write);
        }(prefs, showing.count));
    co_return showing;
}
} // namespace

// Each co_await may resume after the page was destroyed, so self is tested before a member is
// touched again. What is still needed after a wait is held in locals.
QCoro::Task<> HomeNotices::showHomePopup()
{
    const ResumeGuard self(this);
    const QString text = configValue(QStringLiteral("home_popup"));
    const QString noticeKey = QStringLiteral("homeNotice");
    const QString countKey = QStringLiteral("homeNoticePopupCount");
    PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>();
    if (text.isEmpty()) {
        // Forgotten, so the same text sent again later starts over.
        QCoro::Task<bool> forget = secureWrite(noticeKey, QString());
        co_await std::move(forget);
        co_return;
    }
    // The stored count is read once per object; later calls go by the member, which is updated
    // after each showing. Without a preferences store the count starts from 0.
    if (!m_homeNoticeCount)
        m_homeNoticeCount = prefs ? int(prefs->getInt(countKey).value_or(0)) : 0;
    const int limit = RemoteConfig::popupDisplayLimit();
    // The stored text is read only when the turns are used up. The same text ends the call here,
    // while a different one clears the opt-out and the count and goes on to be shown.
    if (*m_homeNoticeCount >= limit) {
        QCoro::Task<std::optional<QString>> read = secureRead(noticeKey);
        const std::optional<QString> shown = co_await std::move(read);
        if (!self)
            co_return;
        if (shown && *shown == text)
            co_return;
        m_homeNoticeOptOut = false;
        m_homeNoticeCount = 0;
        Q_EMIT textsChanged();
        if (prefs)
            spawnGuarded([](PrefsStore *store, QString key) -> QCoro::Task<> {
                QCoro::Task<bool> write = store->setInt(key, 0);
                co_await std::move(write);
            }(prefs, countKey));
        // Only a limit of 0 or less stops here.
        if (limit <= 0)
            co_return;
    }
    const QVariant linkValue = ConfigConsts::value(QStringLiteral("home_popup_link"));
    const std::optional<QString> link
        = linkValue.isValid() ? std::optional<QString>(linkValue.toString()) : std::nullopt;
    // Whether the link can be opened shapes the dialog: with a usable link the main button leads
    // to it and a separate close button appears, without one the main button only dismisses.
    QCoro::Task<bool> check = canOpenLink(link);
    const bool canOpen = co_await std::move(check);
    if (!self || !dialogContextMounted())
        co_return;

    const LocaleModel &locale = LocaleModel::instance();
    auto *state = new PopupDialogState;
    state->setTitle(locale.translate(QStringLiteral("notice_home_title")));
    state->setMessage(text);
    state->setDismissLabel(
        locale.translate(canOpen ? QStringLiteral("popup_redirect") : QStringLiteral("popup_dismiss")));
    state->setCloseButton(canOpen);
    state->setCheckboxLabel(locale.translate(QStringLiteral("not_show_again")));
    state->setCheckboxValue(m_homeNoticeOptOut);
    // Shared between the checkbox handler and showCountedPopup, since both may outlive this
    // object. The handler writes it before testing self, so a tick made after the page was
    // replaced still counts.
    auto optOut = std::make_shared<bool>(m_homeNoticeOptOut);
    state->setCheckboxHandler([self, optOut](bool value) {
        *optOut = value;
        if (!self)
            return;
        self->m_homeNoticeOptOut = value;
        Q_EMIT self->textsChanged();
    });
    // Set before the signal, so a listener that asks homePopupOpen() already gets true.
    m_homePopupShown = true;
    Q_EMIT homePopupOpened(state);
    QCoro::Task<CountedShowing> counted
        = showCountedPopup(state, text, m_homeNoticeCount.value_or(0), limit, optOut);
    const CountedShowing showing = co_await std::move(counted);
    if (!self)
        co_return;
    // The open flag and the count are settled before the rethrow; otherwise a failed dialog would
    // leave the popup marked as open.
    m_homePopupShown = false;
    m_homeNoticeCount = showing.count;
    const QVariant result = showing.result;
    const std::exception_ptr failure = showing.failure;
    if (failure)
        std::rethrow_exception(failure);
    // Only a result that is really a bool and true follows the link; a dialog closed without a
    // result does nothing more.
    if (canOpen && result.typeId() == QMetaType::Bool && result.toBool()) {
        LinkOptions options;
        options.type = QStringLiteral("launch_url_home_notice");
        QCoro::Task<bool> launch = launchExternalLink(link, std::move(options));
        co_await std::move(launch);
        if (!self)
            co_return;
    }
}

QCoro::Task<> HomeNotices::showExpiryNotice(UserModel *user)
{
    if (!user)
        user = rootModels().user;
    if (!user || !user->isSignedIn())
        co_return;
    // Whole days, rounded down by the division: 191 hours left give 7 and still bring the notice,
    // 192 give 8 and do not.
    const qint64 days = std::chrono::duration_cast<std::chrono::hours>(user->timeLeft()).count() / 24;
    // A missing user record is treated as the free plan, which gets no notice.
    const QString type = user->user() ? user->user()->type : QStringLiteral("free");
    if (days > kExpiryNoticeDays || type.isEmpty() || type == QLatin1String("free"))
        co_return;
    const QString message
        = fillPlaceholders(LocaleModel::instance().translate(QStringLiteral("expiry_notice")),
            { { QStringLiteral("days"), QString::number(days) } });
    Q_EMIT snackRequested(message, QColor(0xFFE53935), int(expiryNoticeDuration.count()));
}

QString HomeNotices::noticeBarText() const
{
    if (currentTheme()->isSibling())
        return QString();
    return configValue(QStringLiteral("home_notice_bar"));
}

void HomeNotices::noticeBarTap()
{
    // Without a configured link the bar is plain text and a click does nothing.
    const QVariant link = ConfigConsts::value(QStringLiteral("home_notice_bar_link"));
    if (!link.isValid())
        return;
    LinkOptions options;
    options.context = m_router;
    options.type = QStringLiteral("launch_url_home_notice_bar");
    spawnGuarded(openLink(link.toString(), std::move(options)));
}
