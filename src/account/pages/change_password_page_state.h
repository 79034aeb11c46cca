/*
 * Declares the form of the password section, which adds one text field to ManageSectionState and
 * overrides confirmFlow() but not sendCodeFlow(), as no code is involved.
 */
#pragma once

#include "account/pages/manage_section_state.h"

// The password section: one new password, no code.
class ChangePasswordPageState : public ManageSectionState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A section of the account management page")
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY changed)

public:
    using ManageSectionState::ManageSectionState;

    QString title() const override;
    // Never the password itself.
    QString currentValue() const override;
    QString description() const override;
    QString newPassword() const { return m_newPassword; }
    void setNewPassword(const QString &text);

    void resetSection() override;
    QCoro::Task<> confirmFlow() override;

private:
    // The text as typed, kept until the next edit or resetSection().
    QString m_newPassword;
};
