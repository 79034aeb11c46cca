#pragma once

#include "core/access.h"
#include "shell/routes/route_args.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class AccessModel;
class QQuickItem;
class UserModel;

// The payment page: how to pay the order a checkout made, a count-down to
// its time limit, and the order's state asked for every 5 s until it is
// paid, refused, timed out or the time runs out. The first outcome wins;
// later replies change nothing but a paid order's refresh.
class PaymentPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString alertText READ alertText NOTIFY textsChanged)
    Q_PROPERTY(QString headnoteText READ headnoteText NOTIFY textsChanged)
    Q_PROPERTY(QString descriptionText READ descriptionText NOTIFY textsChanged)
    Q_PROPERTY(QString footnoteText READ footnoteText NOTIFY textsChanged)
    Q_PROPERTY(QString instructionMode READ instructionMode CONSTANT)
    Q_PROPERTY(bool isUsdt READ isUsdt CONSTANT)
    Q_PROPERTY(QString usdtAmountText READ usdtAmountText CONSTANT)
    Q_PROPERTY(QString payUrl READ payUrlText CONSTANT)
    Q_PROPERTY(bool showQr READ showQr CONSTANT)
    Q_PROPERTY(bool showCountdown READ showCountdown CONSTANT)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY remainingChanged)
    Q_PROPERTY(QString countdownUnit READ countdownUnit NOTIFY textsChanged)
    Q_PROPERTY(bool showInquiry READ showInquiry NOTIFY inquiryChanged)
    Q_PROPERTY(QString inquiryLabel READ inquiryLabel NOTIFY textsChanged)
    Q_PROPERTY(bool hasCurrentOrder READ hasCurrentOrder CONSTANT)
    Q_PROPERTY(bool hasUpgradeOrder READ hasUpgradeOrder CONSTANT)
    Q_PROPERTY(QString currentOrderLine READ currentOrderLine NOTIFY textsChanged)
    Q_PROPERTY(QString upgradeOrderLine READ upgradeOrderLine NOTIFY textsChanged)
    Q_PROPERTY(bool cancelling READ cancelling NOTIFY cancellingChanged)
    // The pay link handed to the desktop: offered again, and to copy when it did not open.
    Q_PROPERTY(bool offerOpenAgain READ offerOpenAgain CONSTANT)
    Q_PROPERTY(bool linkNotOpened READ linkNotOpened NOTIFY linkOpenedChanged)
    // The fixed labels of the view, by key.
    Q_PROPERTY(QVariantMap labels READ labels NOTIFY textsChanged)

public:
    struct Timing
    {
        std::chrono::milliseconds tick { 1000 };
        // The order is asked for when the whole seconds left are a multiple of this.
        int querySeconds = 5;
        // Without an "expire" the page waits this long.
        std::chrono::minutes defaultExpiry { 5 };
    };
    static Timing &timing();

    PaymentPageState(PaymentArgs args, UserModel *users, AccessModel *access, QObject *parent = nullptr);

    // What the page object read from its arguments.
    const std::optional<QString> &payUrl() const { return m_payUrl; }
    const std::optional<QString> &oid() const { return m_oid; }
    const std::optional<QString> &method() const { return m_method; }
    qint64 amount() const { return m_amount; }
    std::optional<qint64> expireMinutes() const { return m_expireMinutes; }
    qint64 expiresAt() const { return m_expiresAt; }
    const QString &inquiryLink() const { return m_inquiryLink; }
    bool polling() const { return m_timer != nullptr; }
    std::chrono::milliseconds remainingTime() const { return m_remaining; }
    // "payment_success" or "payment_not_receive" once decided, else "".
    const QString &outcome() const { return m_outcome; }

    QString title() const;
    QString alertText() const { return instruction(QStringLiteral("alert")); }
    QString headnoteText() const { return instruction(QStringLiteral("headnote")); }
    // It tells the user to finish in the browser window that opened: not said when none did.
    QString descriptionText() const
    {
        return linkNotOpened() ? QString() : instruction(QStringLiteral("desc"));
    }
    QString footnoteText() const { return instruction(QStringLiteral("footnote")); }
    QString instructionMode() const;
    bool isUsdt() const { return m_method == QLatin1String("usdt"); }
    QString usdtAmountText() const;
    QString payUrlText() const { return m_payUrl.value_or(QString()); }
    bool showQr() const { return m_showQr; }
    bool showCountdown() const { return m_expireMinutes.has_value(); }
    QString countdownText() const;
    QString countdownUnit() const;
    bool showInquiry() const { return m_inquiryCanOpen; }
    QString inquiryLabel() const;
    bool hasCurrentOrder() const { return m_currentOrder.has_value(); }
    bool hasUpgradeOrder() const { return m_upgradeOrder.has_value(); }
    QString currentOrderLine() const { return orderLine(m_currentOrder); }
    QString upgradeOrderLine() const { return orderLine(m_upgradeOrder); }
    bool cancelling() const { return m_cancelling; }
    QVariantMap labels() const;

    // Plain text shown left-aligned: two or more line breaks each followed by a digit.
    Q_INVOKABLE static bool isNumberedText(const QString &text);
    Q_INVOKABLE static bool isHtml(const QString &text);
    // The USDT amount from millionths: the shortest decimal, one decimal at least.
    static QString usdtText(qint64 millionths);
    // h:mm:ss
    static QString clockText(std::chrono::milliseconds remaining);

    void startPolling();
    void onTick();
    void onOrderState(const QHash<QString, Access> &result);
    // The view has shown its first frame.
    Q_INVOKABLE void viewShown();
    // Calls viewShown once the view's window has drawn its next frame.
    Q_INVOKABLE void watchFirstFrame(QQuickItem *view);
    Q_INVOKABLE void openPaymentInquiry();
    Q_INVOKABLE void openPayLinkAgain();
    bool offerOpenAgain() const { return m_linkOpened.has_value() && !m_showQr && !payUrlText().isEmpty(); }
    bool linkNotOpened() const { return offerOpenAgain() && !*m_linkOpened; }
    Q_INVOKABLE void cancelUpgradePayment();
    QCoro::Task<> cancelUpgrade();

Q_SIGNALS:
    void textsChanged();
    void remainingChanged();
    void inquiryChanged();
    void cancellingChanged();
    void linkOpenedChanged();

private:
    QString instruction(const QString &part) const;
    QString methodWord() const { return m_method.value_or(QStringLiteral("null")); }
    QString orderLine(const std::optional<Access> &order) const;
    QString token() const;
    void stopPolling();
    void finish(const QString &outcome, const QVariantMap &params);
    QCoro::Task<> checkInquiry();
    QCoro::Task<> queryOrder();

    std::optional<QString> m_payUrl;
    std::optional<QString> m_oid;
    std::optional<QString> m_method;
    qint64 m_amount = 0;
    std::optional<qint64> m_expireMinutes;
    qint64 m_expiresAt = 0;
    bool m_showQr = false;
    std::optional<bool> m_linkOpened;
    std::optional<QString> m_fromOid;
    std::optional<Access> m_currentOrder;
    std::optional<Access> m_upgradeOrder;
    QString m_inquiryLink;
    bool m_inquiryCanOpen = false;
    std::chrono::milliseconds m_remaining { 0 };
    QPointer<UserModel> m_users;
    QPointer<AccessModel> m_access;
    QTimer *m_timer = nullptr;
    QString m_outcome;
    bool m_cancelling = false;
    bool m_refreshed = false;
};
