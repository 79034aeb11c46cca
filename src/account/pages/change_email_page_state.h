#pragma once

#include "account/pages/manage_section_state.h"

// The e-mail section: the new address twice, the current password, then
// the code sent to the new address.
class ChangeEmailPageState : public ManageSectionState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A section of the account management page")
    Q_PROPERTY(QString newEmail READ newEmail WRITE setNewEmail NOTIFY changed)
    Q_PROPERTY(QString confirmEmail READ confirmEmail WRITE setConfirmEmail NOTIFY changed)
    Q_PROPERTY(QString newEmailError READ newEmailError NOTIFY changed)
    Q_PROPERTY(QString confirmError READ confirmError NOTIFY changed)

public:
    using ManageSectionState::ManageSectionState;

    QString title() const override;
    QString currentValue() const override;
    QString description() const override;
    QString newEmail() const { return m_newEmail; }
    void setNewEmail(const QString &text);
    QString confirmEmail() const { return m_confirmEmail; }
    void setConfirmEmail(const QString &text);
    // The fields' own checks judge the text as typed.
    QString newEmailError() const;
    QString confirmError() const;

    void resetSection() override;
    QCoro::Task<> sendCodeFlow() override;
    QCoro::Task<> confirmFlow() override;

private:
    QString m_newEmail;
    QString m_confirmEmail;
    bool m_newEmailChecked = false;
    bool m_confirmChecked = false;
};
