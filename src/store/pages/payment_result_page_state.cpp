/*
 * Holds the outcome of a payment for the view, with title, message and description looked up by
 * status each time they are read, so a language change needs only textsChanged. Construction also
 * starts a check of the inquiry link, whose button stays hidden until the check says the link can
 * open.
 */
#include "store/pages/payment_result_page_state.h"

#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "shell/theme/brand_theme.h"
#include "shell/theme/tesmo_brand_theme.h"
#include "store/pages/store_page_links.h"

#include <QPointer>

PaymentResultPageState::PaymentResultPageState(PaymentStatusArgs args, QObject *parent)
    : QObject(parent)
    , m_status(args.status.value_or(QStringLiteral("not_receive")))
    , m_link(std::move(args.link))
    , m_success(args.success)
{
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &PaymentResultPageState::textsChanged);
    spawnGuarded(checkLink());
}

// May still be waiting after the constructor has returned, so the page can be gone when the answer
// comes; the guard is tested before a member is touched. A missing or empty link leaves the button
// hidden.
QCoro::Task<> PaymentResultPageState::checkLink()
{
    const ResumeGuard self(this);
    if (!m_link || m_link->isEmpty())
        co_return;
    QCoro::Task<bool> check = StorePageLinks::canOpenLink(*m_link, false);
    const bool can = co_await std::move(check);
    if (!self)
        co_return;
    m_linkCanOpen = can;
    Q_EMIT inquiryChanged();
}

// An explicit flag outranks the status: status "success" with the flag false reads as
// unsuccessful.
bool PaymentResultPageState::successful() const
{
    if (m_success)
        return *m_success;
    return m_status == QLatin1String("success");
}

// Status "pending" with part "title" tries payment_pending_title, then payment_not_receive_title,
// so a status without texts of its own falls back to those of a payment not received.
QString PaymentResultPageState::text(const QString &part) const
{
    return LocaleModel::instance().translateFirst(
        { QStringLiteral("payment_") + m_status + QLatin1Char('_') + part,
            QStringLiteral("payment_not_receive_") + part });
}

QString PaymentResultPageState::accountLabel() const
{
    return LocaleModel::instance().translate(QStringLiteral("account_redirect"));
}

QString PaymentResultPageState::inquiryLabel() const
{
    return LocaleModel::instance().translate(QStringLiteral("payment_inquiry_button"));
}

QString PaymentResultPageState::accountRoute()
{
    return dynamic_cast<const TesmoBrandTheme *>(currentTheme().get()) ? QStringLiteral("myPlans")
                                                                       : QStringLiteral("account");
}

void PaymentResultPageState::goHome()
{
    StorePageLinks::openRoute(nullptr, QStringLiteral("home"), {}, StorePageLinks::Open::Go);
}

void PaymentResultPageState::openAccount()
{
    StorePageLinks::openRoute(nullptr, accountRoute(), {}, StorePageLinks::Open::Go);
}

void PaymentResultPageState::openInquiry()
{
    if (!m_link)
        return;
    StorePageLinks::LinkOptions options;
    options.type = QStringLiteral("launch_url_payment_inquiry");
    spawnGuarded(StorePageLinks::openLink(*m_link, options));
}
