/*
 * Keeps the outcome of the coupon check next to the text in the field. A code arrives by typing
 * through edited() or from the link through openPending(), and the check's outcome comes back
 * through takeResult(), or refuseEmpty() for an empty field. Both set m_valid and m_error to
 * opposite values, and reset() clears the two. The text has its own signal; everything else is
 * announced by changed().
 */
#include "store/pages/coupon_state.h"

#include "core/helpers.h"
#include "core/locale_model.h"
#include "store/plan.h"

#include <QRegularExpression>

#include <utility>

namespace {
// A decimal text of a price in currency units, without binary noise.
QString decimalText(double units)
{
    // The two fixed decimals protect whole numbers: 100.00 loses ".00" and stays 100, and 12.50
    // becomes 12.5. Applied to a bare 100, the pattern would leave 1.
    return QString::number(units, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}
} // namespace

CouponState::CouponState(std::optional<QString> pending, QObject *parent)
    : QObject(parent)
    , m_pending(std::move(pending))
{ }

QString CouponState::errorText() const
{
    // A refusal that names no message still reads as one.
    return translated(m_errorKey.isEmpty() ? QStringLiteral("invalid_coupon") : m_errorKey);
}

void CouponState::setText(const QString &text)
{
    // Writing the same text back emits nothing, so a two-way binding with the field settles.
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

void CouponState::edited(const QString &text)
{
    if (m_error)
        reset();
    setText(text);
}

void CouponState::toggleOpen()
{
    m_open = !m_open;
    Q_EMIT changed();
}

void CouponState::reset()
{
    // m_finalDays and m_finalPrice keep their old values, so they mean something only while
    // m_daysApplied or m_priceApplied is set.
    m_codes.clear();
    m_checked = false;
    m_valid = false;
    m_daysApplied = false;
    m_priceApplied = false;
    m_error = false;
    m_errorKey.clear();
    m_pending.reset();
    Q_EMIT changed();
}

void CouponState::clear()
{
    reset();
    m_open = false;
    setText(QString());
    Q_EMIT changed();
}

bool CouponState::openPending()
{
    if (!m_pending)
        return false;
    // The pending code is kept until a check accepts it or reset() drops it, so wantsRecheck()
    // stays true for a non-empty code meanwhile.
    setText(*m_pending);
    m_open = true;
    Q_EMIT changed();
    return true;
}

void CouponState::refuseEmpty()
{
    m_error = true;
    m_valid = false;
    m_codes.clear();
    m_errorKey = QStringLiteral("required_field_empty");
    m_checked = true;
    Q_EMIT changed();
}

void CouponState::takeResult(const QJsonObject &result, const QString &code, const QString &currency)
{
    m_checked = true;
    m_daysApplied = false;
    m_priceApplied = false;
    const QJsonValue invalid = result.value(QStringLiteral("invalid_coupons"));
    const bool refused
        = result.contains(QStringLiteral("error")) || !(invalid.isUndefined() || invalid.isNull());
    if (!refused) {
        m_error = false;
        m_valid = true;
        if (realOfJson(result.value(QStringLiteral("extra_time"))).value_or(0) > 0) {
            const qint64 minutes = integerOfJson(result.value(QStringLiteral("final_time")))
                                       .value_or(truncatedInteger(
                                           realOfJson(result.value(QStringLiteral("final_time"))).value_or(0))
                                                     .value_or(0));
            // Whole days only, the rest is cut off: 44000 minutes / 1440 gives 30.
            m_finalDays = QString::number(minutes / 1440);
            m_daysApplied = true;
        }
        if (priceFromMap(result.value(QStringLiteral("discount_amounts")), currency).value_or(0) > 0) {
            const double price
                = priceFromMap(result.value(QStringLiteral("final_prices")), currency).value_or(0);
            m_finalPrice = decimalText(price);
            m_priceApplied = true;
        }
        // Checking an accepted code again, for another plan for instance, must not list it twice.
        if (!m_codes.contains(code))
            m_codes.append(code);
        m_pending.reset();
    } else {
        m_error = true;
        m_valid = false;
        m_codes.clear();
        const QJsonValue error = result.value(QStringLiteral("error"));
        // An error that is not a string leaves the key alone. After reset() the key is empty and
        // errorText() falls back to its default.
        if (error.isString())
            m_errorKey = error.toString();
    }
    Q_EMIT changed();
}
