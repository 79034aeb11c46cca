/*
 * Follows one payment until it is paid, refused, expired or cancelled. The constructor reads the
 * order, sets a deadline and starts a repeating timer, whose ticks update the countdown and at
 * intervals ask the server for the order's state. The answers and the deadline meet in finish,
 * which records an outcome and opens the status page in place of this one. Cancelling an upgrade
 * records its own outcome and closes the page instead. An empty m_outcome means that nothing has
 * been decided, and late answers are checked against it.
 */
#include "store/pages/payment_page_state.h"

#include "account/access_model.h"
#include "account/user_model.h"
#include "api/api_service.h"
#include "api/config_consts.h"
#include "core/dialog_presenter.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "platform/clock.h"
#include "platform/first_frame.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/traced_exception.h"
#include "store/pages/store_page_links.h"

#include <QJsonValue>
#include <QQuickItem>
#include <QRegularExpression>

namespace {
std::optional<QString> textOf(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    // A missing key and a null value both give nullopt, so the callers treat them alike when they
    // fall back to defaults.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return jsonText(QJsonValue::fromVariant(value));
}

} // namespace

PaymentPageState::Timing &PaymentPageState::timing()
{
    // One set of values is shared by all pages and can be changed through the returned reference.
    // The tick is read when polling starts, querySeconds at each tick.
    static Timing values;
    return values;
}

PaymentPageState::PaymentPageState(PaymentArgs args, UserModel *users, AccessModel *access, QObject *parent)
    : QObject(parent)
    , m_users(users)
    , m_access(access)
{
    const QVariantMap &payment = args.payment;
    m_payUrl = textOf(payment, QStringLiteral("payurl"));
    m_oid = textOf(payment, QStringLiteral("oid"));
    // Payment data without an oid falls back to that of the upgrade order. If that has none
    // either, viewShown closes the page.
    if (!m_oid && args.upgradeOrder)
        m_oid = args.upgradeOrder->oid;
    if (const auto method = textOf(payment, QStringLiteral("method")))
        m_method = method->toLower();
    m_amount = integerOfText(textOf(payment, QStringLiteral("amount")).value_or(QString())).value_or(0);
    if (const auto expire = textOf(payment, QStringLiteral("expire")))
        m_expireMinutes = integerOfText(*expire);
    // Without an expiry in the payment the default sets the deadline, but m_expireMinutes stays
    // empty, and onTick then announces no countdown changes. An expiry of 15 gives 15 * 60000 =
    // 900000 ms from now.
    const qint64 minutes = m_expireMinutes.value_or(timing().defaultExpiry.count());
    m_expiresAt = Clock::nowMs() + minutes * 60'000;
    m_showQr = args.qrcode && m_payUrl && !m_payUrl->isEmpty();
    m_linkOpened = args.linkOpened;
    m_fromOid = args.fromOid;
    m_currentOrder = args.currentOrder;
    m_upgradeOrder = args.upgradeOrder;
    m_remaining = std::chrono::milliseconds(m_expiresAt - Clock::nowMs());

    const QString link = configValue(QStringLiteral("payment_inquiry_link"));
    // The oid is filled into the link once here, which is why openPaymentInquiry marks the
    // placeholders as filled.
    if (!link.isEmpty())
        m_inquiryLink
            = StorePageLinks::fillLink(link, { { QStringLiteral("oid"), m_oid.value_or(QString()) } });

    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &PaymentPageState::textsChanged);
    startPolling();
    spawnGuarded(checkInquiry());
}

QCoro::Task<> PaymentPageState::checkInquiry()
{
    const ResumeGuard self(this);
    QCoro::Task<bool> check = StorePageLinks::canOpenLink(m_inquiryLink, true);
    const bool can = co_await std::move(check);
    if (!self)
        co_return;
    // The answer comes after construction, so views learn of it through the signal.
    m_inquiryCanOpen = can;
    Q_EMIT inquiryChanged();
}

void PaymentPageState::viewShown()
{
    // A page without an order has nothing to wait for.
    if (!m_oid)
        StorePageLinks::closePage(this);
}

void PaymentPageState::watchFirstFrame(QQuickItem *view)
{
    QQuickWindow *window = view ? view->window() : nullptr;
    if (!window) {
        // Without a window there is no frame to wait for, so the check runs from the event loop
        // instead.
        QTimer::singleShot(0, this, &PaymentPageState::viewShown);
        return;
    }
    afterNextFrame(window, this, [this] { viewShown(); });
    // Asks for a repaint, since an idle window might otherwise draw no further frame and the
    // callback would not run.
    window->update();
}

QString PaymentPageState::instructionMode() const
{
    return m_showQr ? QStringLiteral("qr_code") : QStringLiteral("pending");
}

QString PaymentPageState::title() const
{
    const QString mode = instructionMode();
    // A title for the payment method is tried first, then the general one for the mode.
    return LocaleModel::instance().translateFirst(
        { QStringLiteral("payment_") + methodWord() + QLatin1Char('_') + mode + QStringLiteral("_title"),
            QStringLiteral("payment_") + mode + QStringLiteral("_title") });
}

QString PaymentPageState::instruction(const QString &part) const
{
    const QString method = QStringLiteral("payment_") + methodWord() + QLatin1Char('_');
    // For mode qr_code and part 1 the first key ends in "qr_code_inst_1" and the second in
    // "inst_1". The empty fallback lets a part without a text come out empty.
    return LocaleModel::instance().translateFirst(
        { method + instructionMode() + QStringLiteral("_inst_") + part,
            method + QStringLiteral("inst_") + part },
        QString());
}

QString PaymentPageState::usdtAmountText() const
{
    return m_amount > 0 ? usdtText(m_amount) : QString();
}

QString PaymentPageState::usdtText(qint64 millionths)
{
    // Whole millionths: exact digits, trailing zeros dropped, one kept.
    const bool negative = millionths < 0;
    // Negating as unsigned also works for the smallest qint64, whose positive value does not fit
    // the signed type.
    const quint64 magnitude = negative ? quint64(0) - quint64(millionths) : quint64(millionths);
    // The fraction is padded to six digits before zeros are cut: 1500000 gives "500000", then "5",
    // and so 1.5. 2000000 keeps one zero and gives 2.0, and 50000 gives 0.05 because the padding
    // holds its leading zero.
    QString fraction = QStringLiteral("%1").arg(magnitude % 1'000'000, 6, 10, QLatin1Char('0'));
    while (fraction.size() > 1 && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 1'000'000)
        + QLatin1Char('.') + fraction;
}

QString PaymentPageState::clockText(std::chrono::milliseconds remaining)
{
    // A time already past shows as zero. 3725000 ms are 3725 seconds and give 1:02:05; the hours
    // are not padded and do not wrap at 24.
    const qint64 seconds = std::max<qint64>(0, remaining.count() / 1000);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString PaymentPageState::countdownText() const
{
    return clockText(m_remaining);
}

QString PaymentPageState::countdownUnit() const
{
    return LocaleModel::instance().translate(
        QStringLiteral("time_format_hms_unit"), QStringLiteral("HH:MM:SS"));
}

QVariantMap PaymentPageState::labels() const
{
    QVariantMap out;
    for (const char *key : { "plan_current", "plan_new", "plan_upgrade_cancel", "payment_pending",
             "payment_link_not_opened", "payment_link_open_again", "payment_link_copy" })
        out.insert(QLatin1String(key), translated(QLatin1String(key)));
    return out;
}

QString PaymentPageState::inquiryLabel() const
{
    return translated(QStringLiteral("payment_inquiry_button"));
}

bool PaymentPageState::isNumberedText(const QString &text)
{
    // Counts digits that directly follow a line break, so a number on the first line is not seen.
    // Three lines starting with 1, 2 and 3 give two matches and count as numbered; two such lines
    // give one and do not. The loop stops at two, as more would not change the answer.
    static const QRegularExpression numbered(QStringLiteral("\\n\\d"));
    auto matches = numbered.globalMatch(text);
    int count = 0;
    while (matches.hasNext() && count < 2) {
        matches.next();
        ++count;
    }
    return count > 1;
}

bool PaymentPageState::isHtml(const QString &text)
{
    return looksLikeHtml(text);
}

QString PaymentPageState::orderLine(const std::optional<Access> &order) const
{
    if (!order)
        return QString();
    const QString count = QString::number(order->link);
    const QString devices
        = translated(order->link == 1 ? QStringLiteral("plan_device") : QStringLiteral("plan_device_plural"),
            { { QStringLiteral("count"), count } });
    // A negative flow stands for unlimited data; zero and above are formatted as bytes.
    const QString data
        = order->flow < 0 ? translated(QStringLiteral("unlimited")) : formatBytes(double(order->flow));
    return QStringList {
        localizedValue(order->name), devices,
        translated(QStringLiteral("plan_data"), { { QStringLiteral("data"), data } })
    }.join(QStringLiteral(", "));
}

QString PaymentPageState::token() const
{
    if (!m_users || !m_users->user())
        return QString();
    return m_users->user()->token;
}

void PaymentPageState::startPolling()
{
    // Ends an earlier timer first, so at most one is running for the page.
    stopPolling();
    m_timer = new QTimer(this);
    // Qt's default coarse timer may be off by some percent, and a late tick could step over the
    // second in which a query is due.
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(timing().tick);
    connect(m_timer, &QTimer::timeout, this, &PaymentPageState::onTick);
    m_timer->start();
}

void PaymentPageState::stopPolling()
{
    if (!m_timer)
        return;
    m_timer->stop();
    // onTick reaches this from the timer's own timeout signal, so the timer must not be deleted on
    // the spot.
    m_timer->deleteLater();
    m_timer = nullptr;
}

void PaymentPageState::onTick()
{
    const qint64 now = Clock::nowMs();
    // At exactly the deadline the page still ticks with zero remaining; it expires on the first
    // tick after that.
    if (now > m_expiresAt) {
        stopPolling();
        QVariantMap params { { QStringLiteral("link"), m_inquiryLink } };
        // A page opened with a fromOid passes a pending status along with the link.
        if (m_fromOid)
            params.insert(QStringLiteral("status"), QStringLiteral("pending"));
        finish(QStringLiteral("payment_not_receive"), params);
        return;
    }
    m_remaining = std::chrono::milliseconds(m_expiresAt - now);
    if (m_expireMinutes)
        Q_EMIT remainingChanged();
    const qint64 seconds = m_remaining.count() / 1000;
    // Queries fall on whole multiples of querySeconds in the remaining time: with 5, a remainder
    // of 10300 ms is 10 seconds and asks, 9300 ms is 9 and does not. A value of zero or less turns
    // queries off and also keeps the modulo from dividing by zero.
    if (timing().querySeconds <= 0 || seconds % timing().querySeconds != 0)
        return;
    // Not awaited: a slow server may have more than one query in flight.
    spawnGuarded(queryOrder());
}

QCoro::Task<> PaymentPageState::queryOrder()
{
    const ResumeGuard self(this);
    if (!m_access)
        co_return;
    QCoro::Task<QHash<QString, Access>> fetch
        = m_access->fetchOrderAccess(m_oid.value_or(QString()), token());
    const QHash<QString, Access> result = co_await std::move(fetch);
    if (!self)
        co_return;
    if (self)
        onOrderState(result);
}

void PaymentPageState::onOrderState(const QHash<QString, Access> &result)
{
    const auto order = result.constFind(QStringLiteral("order"));
    // An answer without the order or its state decides nothing, and polling goes on.
    if (order == result.constEnd() || !order->state)
        return;
    const QString state = order->state->toLower();
    if (state == QLatin1String("enable")) {
        // A paid order refreshes the account even when another outcome came first.
        if (!m_refreshed) {
            // Several queries can be in flight, so more than one answer may report the order as
            // paid; the flag keeps the refresh to a single run.
            m_refreshed = true;
            if (m_users)
                spawnGuarded(m_users->refreshUser());
            if (m_access)
                spawnGuarded(m_access->load(token()));
        }
        if (!m_outcome.isEmpty())
            return;
        stopPolling();
        finish(
            QStringLiteral("payment_success"), { { QStringLiteral("status"), QStringLiteral("success") } });
        return;
    }
    // Both states end the page as the deadline does, though without the pending status.
    if (state == QLatin1String("disable") || state == QLatin1String("timeout")) {
        if (!m_outcome.isEmpty())
            return;
        stopPolling();
        finish(QStringLiteral("payment_not_receive"), { { QStringLiteral("link"), m_inquiryLink } });
    }
}

void PaymentPageState::finish(const QString &outcome, const QVariantMap &params)
{
    // The first outcome wins, so a late answer cannot open a second status page.
    if (!m_outcome.isEmpty())
        return;
    m_outcome = outcome;
    StorePageLinks::openRoute(this, QStringLiteral("paymentStatus"), params, StorePageLinks::Open::Replace);
    ApiService::instance().logEvent(outcome, QJsonObject());
}

void PaymentPageState::openPaymentInquiry()
{
    StorePageLinks::LinkOptions options;
    options.placeholdersFilled = true;
    options.type = QStringLiteral("launch_url_payment_inquiry");
    spawnGuarded(StorePageLinks::openLink(m_inquiryLink, options));
}

void PaymentPageState::openPayLinkAgain()
{
    if (!offerOpenAgain())
        return;
    // The page goes in as a QPointer parameter, since it may be destroyed while the link is being
    // opened; the URL is copied into the coroutine frame.
    spawnGuarded([](QPointer<PaymentPageState> self, QString url) -> QCoro::Task<> {
        StorePageLinks::LinkOptions options;
        options.type = QStringLiteral("launch_url_payment_link");
        // The options are moved into openLink, so the answer sits behind a shared pointer that can
        // still be read here afterwards.
        auto answer = std::make_shared<std::optional<bool>>();
        options.launcherAnswer = answer;
        QCoro::Task<bool> launch = StorePageLinks::openLink(url, std::move(options));
        // The link counts as opened when the call succeeded and the launcher also answered true;
        // no answer counts as false.
        const bool opened = co_await std::move(launch) && answer->value_or(false);
        if (!self)
            co_return;
        self->m_linkOpened = opened;
        Q_EMIT self->linkOpenedChanged();
        Q_EMIT self->textsChanged();
    }(this, payUrlText()));
}

void PaymentPageState::cancelUpgradePayment()
{
    // Ignores further presses while a request runs or once an outcome is set. cancelUpgrade does
    // not check this itself.
    if (m_cancelling || !m_outcome.isEmpty())
        return;
    spawnGuarded(cancelUpgrade());
}

QCoro::Task<> PaymentPageState::cancelUpgrade()
{
    const ResumeGuard self(this);
    if (!m_access)
        co_return;
    // Set before the request suspends, so a second press is already refused.
    m_cancelling = true;
    Q_EMIT cancellingChanged();
    const QString from = m_currentOrder ? m_currentOrder->oid.value_or(QString()) : QString();
    QCoro::Task<AccessModel::CancelResult> request = m_access->cancelUpgrade(from, token());
    const AccessModel::CancelResult result = co_await std::move(request);
    if (!self)
        co_return;
    m_cancelling = false;
    Q_EMIT cancellingChanged();
    DialogPresenter *presenter = DialogPresenter::current();
    // Without a confirmation the timer was not stopped, so the page keeps polling and the user can
    // try again.
    if (!result.confirmed) {
        // A refused session has gone to the signed-out path already.
        if (!result.error || UserModel::isInvalidSessionError(result.error) || !presenter)
            co_return;
        QString message = TracedException::textOf(result.error);
        // An error without a text of its own gets a general message, so the dialog is not blank.
        if (message.isEmpty())
            message = translated(QStringLiteral("unexpected_error"));
        DialogPresenter::Message failed { QStringLiteral("error"),
            translated(QStringLiteral("plan_upgrade_cancel")), QColor(Qt::red), message };
        QCoro::Task<QVariant> shown = presenter->showMessage(failed);
        co_await std::move(shown);
        if (!self)
            co_return;
        co_return;
    }
    stopPolling();
    // Written directly and not through finish, as a cancelled upgrade opens no status page.
    // Answers still on their way find the outcome set and do not navigate.
    m_outcome = QStringLiteral("upgrade_cancelled");
    if (presenter) {
        DialogPresenter::Message done { QString(), translated(QStringLiteral("plan_upgrade_cancel")),
            QColor(), translated(QStringLiteral("plan_upgrade_cancel_msg")) };
        QCoro::Task<QVariant> shown = presenter->showMessage(done);
        co_await std::move(shown);
        if (!self)
            co_return;
    }
    // The page closes after the awaited message, or at once when there is no presenter to show it.
    StorePageLinks::closePage(this);
}
