#pragma once

#include "shell/routes/route_args.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

// How a payment ended: paid (green), not received or still pending (red),
// with the inquiry link for a payment that did not succeed. Both ways out
// replace the whole stack, so the payment leaves no back history.
class PaymentResultPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(bool successful READ successful CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString message READ message NOTIFY textsChanged)
    Q_PROPERTY(QString description READ description NOTIFY textsChanged)
    Q_PROPERTY(QString accountLabel READ accountLabel NOTIFY textsChanged)
    Q_PROPERTY(QString inquiryLabel READ inquiryLabel NOTIFY textsChanged)
    Q_PROPERTY(bool showInquiry READ showInquiry NOTIFY inquiryChanged)

public:
    explicit PaymentResultPageState(PaymentStatusArgs args, QObject *parent = nullptr);

    const QString &status() const { return m_status; }
    const std::optional<QString> &link() const { return m_link; }
    bool successful() const;
    QString title() const { return text(QStringLiteral("title")); }
    QString message() const { return text(QStringLiteral("msg")); }
    QString description() const { return text(QStringLiteral("desc")); }
    QString accountLabel() const;
    QString inquiryLabel() const;
    bool showInquiry() const { return !successful() && m_linkCanOpen; }
    // "myPlans" for the sibling brand, else "account".
    static QString accountRoute();

    Q_INVOKABLE void goHome();
    Q_INVOKABLE void openAccount();
    Q_INVOKABLE void openInquiry();

Q_SIGNALS:
    void textsChanged();
    void inquiryChanged();

private:
    QString text(const QString &part) const;
    QCoro::Task<> checkLink();

    QString m_status;
    std::optional<QString> m_link;
    std::optional<bool> m_success;
    bool m_linkCanOpen = false;
};
