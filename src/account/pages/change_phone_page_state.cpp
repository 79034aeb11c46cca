/*
 * Holds the form for a new phone number, typed into a PhoneFieldState that is given the allowed
 * countries. Each value the field reports is copied into m_phoneValue, and contact() turns that
 * value into the text for the service. The two flows pass this text to the shared code and
 * confirmation flows.
 */
#include "account/pages/change_phone_page_state.h"

#include "account/contact_change.h"
#include "account/pages/phone_contact.h"
#include "account/user_model.h"
#include "platform/resume_guard.h"

namespace {
const QString kKind = QStringLiteral("phone");
}

PhoneNumber firstPhoneValue(const QStringList &allowedCountries)
{
    PhoneNumber value = initialPhoneNumber(std::nullopt, allowedCountries);
    // Just the country is wanted from the initial number, so the form starts without digits.
    value.phoneNumber.reset();
    value.dialCode.reset();
    // With the list DE, FR and a start in US the result is DE; an empty list leaves the country as
    // it is.
    if (!allowedCountries.isEmpty() && !allowedCountries.contains(value.isoCode.value_or(QString())))
        value.isoCode = allowedCountries.first();
    return value;
}

ChangePhonePageState::ChangePhonePageState(QObject *parent)
    : ManageSectionState(parent)
{
    // The same list picks the starting country and sets up the field, so the two agree.
    const QStringList allowed = configuredPhoneCountries();
    m_phoneValue = firstPhoneValue(allowed);
    m_phoneField = new PhoneFieldState(m_phoneValue, allowed, true, this);
    connect(
        m_phoneField, &PhoneFieldState::reported, this, [this](const PhoneNumber &n) { m_phoneValue = n; });
}

QString ChangePhonePageState::title() const
{
    return text(QStringLiteral("phone_number"));
}

QString ChangePhonePageState::currentValue() const
{
    UserModel *users = userModel();
    const QString phone = users && users->user() ? users->user()->phone.value_or(QString()) : QString();
    return phone.isEmpty() ? text(QStringLiteral("not_applicable")) : phone;
}

QString ChangePhonePageState::description() const
{
    return text(QStringLiteral("phone_edit_desc"));
}

std::optional<QString> ChangePhonePageState::contact() const
{
    return phoneContactOf(m_phoneValue);
}

void ChangePhonePageState::resetSection()
{
    // The chosen country stays.
    m_phoneValue = PhoneNumber { std::nullopt, std::nullopt, m_phoneValue.isoCode };
    // The field is set as well as m_phoneValue, so that the control and the stored value both
    // start again without a number.
    m_phoneField->setCurrent(m_phoneValue);
    m_phoneField->setText(QString());
    resetShared();
}

QCoro::Task<> ChangePhonePageState::sendCodeFlow()
{
    const ResumeGuard self(this);
    QCoro::Task<> flow = sendContactCodeFlow(kKind, contact(),
        { QStringLiteral("edit_phone_code_send_failed"), QStringLiteral("edit_code_send_failed"),
            QStringLiteral("phone_code_send_failed"), QStringLiteral("code_send_failed") });
    co_await std::move(flow);
}

QCoro::Task<> ChangePhonePageState::confirmFlow()
{
    const ResumeGuard self(this);
    // The number is read again here, not remembered from sendCodeFlow(), so an edit in between
    // changes what is passed on.
    QCoro::Task<> flow = confirmContactFlow(kKind, contact(), QStringLiteral("phone_update_success_title"),
        QStringLiteral("phone_update_success_msg"),
        { QStringLiteral("phone_update_failed_title"), QStringLiteral("update_failed_title") });
    co_await std::move(flow);
}
