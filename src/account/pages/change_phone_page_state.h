#pragma once

#include "account/pages/manage_section_state.h"
#include "shell/controls/phone_field_state.h"

// The phone section: the new number with its country, the current
// password, then the code sent to the new number.
class ChangePhonePageState : public ManageSectionState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A section of the account management page")
    Q_PROPERTY(PhoneFieldState *phoneField READ phoneField CONSTANT)

public:
    explicit ChangePhonePageState(QObject *parent = nullptr);

    QString title() const override;
    QString currentValue() const override;
    QString description() const override;
    PhoneFieldState *phoneField() const { return m_phoneField; }
    const PhoneNumber &phoneValue() const { return m_phoneValue; }
    // The number without its "+"; none before one is typed.
    std::optional<QString> contact() const;

    void resetSection() override;
    QCoro::Task<> sendCodeFlow() override;
    QCoro::Task<> confirmFlow() override;

private:
    PhoneNumber m_phoneValue;
    PhoneFieldState *m_phoneField = nullptr;
};

// The country a new number starts in, by the remote default, the system
// region and the allowed list.
PhoneNumber firstPhoneValue(const QStringList &allowedCountries);
