#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The store page's coupon field: the typed code, whether it was checked and
// what the check gave (days or a price applied, or the refusal to show). The
// page runs the check with its plan and devices; this object holds the
// outcome and the field's own moves.
class CouponState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the store page")
    Q_PROPERTY(bool open READ open NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    Q_PROPERTY(bool error READ error NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool daysApplied READ daysApplied NOTIFY changed)
    Q_PROPERTY(QString finalDays READ finalDays NOTIFY changed)

public:
    // pending: a code the opening link brought, checked once the page is up.
    explicit CouponState(std::optional<QString> pending = std::nullopt, QObject *parent = nullptr);

    bool open() const { return m_open; }
    bool checked() const { return m_checked; }
    bool valid() const { return m_valid; }
    bool error() const { return m_error; }
    const QString &errorKey() const { return m_errorKey; }
    QString errorText() const;
    QString text() const { return m_text; }
    void setText(const QString &text);
    bool priceApplied() const { return m_priceApplied; }
    const QString &finalPrice() const { return m_finalPrice; }
    bool daysApplied() const { return m_daysApplied; }
    QString finalDays() const { return m_finalDays; }
    const QStringList &codes() const { return m_codes; }
    const std::optional<QString> &pending() const { return m_pending; }

    Q_INVOKABLE void toggleOpen();
    // Back to unchecked, the typed text kept.
    Q_INVOKABLE void reset();
    // Unchecked, closed and empty.
    Q_INVOKABLE void clear();
    // Typed into the field: a shown error resets the state first.
    Q_INVOKABLE void edited(const QString &text);

    // The pending code goes into the opened field; false without one.
    bool openPending();
    // Whether another plan (or device count) must check the code again.
    bool wantsRecheck() const { return m_checked || (!m_text.isEmpty() && m_pending); }
    // A check of an empty field: refused without asking the server.
    void refuseEmpty();
    // The check's data map for `code`, or {"error": message} after a failure;
    // prices are read in `currency`.
    void takeResult(const QJsonObject &result, const QString &code, const QString &currency);

Q_SIGNALS:
    void changed();
    void textChanged();

private:
    bool m_open = false;
    bool m_checked = false;
    bool m_valid = false;
    bool m_error = false;
    QString m_errorKey = QStringLiteral("invalid_coupon");
    bool m_priceApplied = false;
    QString m_finalPrice;
    bool m_daysApplied = false;
    QString m_finalDays;
    QStringList m_codes;
    std::optional<QString> m_pending;
    QString m_text;
};
