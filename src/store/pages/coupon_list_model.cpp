/*
 * Turns coupons into finished card texts and serves them to the view as a flat list. m_rows and
 * m_texts run in parallel, with the same length and order, and data() reads both by row. The texts
 * are built ahead, whenever the coupons are set or the language changes, so every change of m_rows
 * must be followed by a rebuild of m_texts. setCoupons() chooses between redrawing the rows in
 * place and a full model reset.
 */
#include "store/pages/coupon_list_model.h"

#include "core/locale_model.h"
#include "store/plan.h"

#include <cmath>

namespace {
QString dateText(const QDateTime &moment)
{
    // Converted first, so the day is the user's own: 23:30 UTC already falls on the next day in a
    // zone two hours ahead.
    return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}
QString currencyOf(const Coupon &coupon)
{
    return coupon.currency.value_or(QStringLiteral("rmb"));
}
} // namespace

QString couponDiscountLabel(const Coupon &coupon)
{
    const LocaleModel &locale = LocaleModel::instance();
    if (coupon.discountType == QLatin1String("percentage")) {
        const double whole = std::trunc(coupon.discountAmount);
        QStringList keys;
        // The test uses the amount before truncation and the text the amount after it: 99.9 shows
        // 99 and gets no free label. From 100 on, the free label is put ahead of the ordinary one.
        if (coupon.discountAmount >= 100)
            keys << QStringLiteral("coupon_free_label");
        keys << QStringLiteral("coupon_off_percentage_label");
        return locale.translateFirst(keys, std::nullopt,
            { { QStringLiteral("percentage_off"), QString::number(qint64(whole)) },
                { QStringLiteral("remaining_price"), formatDiscountTenths(whole) } });
    }
    if (coupon.discountType == QLatin1String("fixed")) {
        return locale.translate(QStringLiteral("coupon_off_fixed_label"), std::nullopt,
            { { QStringLiteral("amount"), formatCurrency(coupon.discountAmount, currencyOf(coupon), 0) } });
    }
    // The amount counts minutes here, 1440 to a day: 10080 gives 7 days, 2160 gives 1.5 and so 2,
    // and 700 gives about 0.49 and so 0.
    if (coupon.discountType == QLatin1String("extra_days")) {
        // std::round takes halves away from zero.
        const double days = std::round(coupon.discountAmount / 1440.0);
        return locale.translate(QStringLiteral("coupon_extra_days_label"), std::nullopt,
            { { QStringLiteral("days"), QString::number(qint64(days)) },
                { QStringLiteral("day_unit"), locale.translate(QStringLiteral("day_unit")) } });
    }
    return {};
}

CouponCardTexts couponCardTexts(const Coupon &coupon)
{
    const LocaleModel &locale = LocaleModel::instance();
    CouponCardTexts texts;
    texts.label = couponDiscountLabel(coupon);
    // Only the first break splits the label and it lands in neither half: "A\nB\nC" becomes "A"
    // and "B\nC". Without a break labelRest stays empty.
    const qsizetype lineBreak = texts.label.indexOf(QLatin1Char('\n'));
    if (lineBreak >= 0) {
        texts.labelFirstLine = texts.label.left(lineBreak);
        texts.labelRest = texts.label.mid(lineBreak + 1);
    } else {
        texts.labelFirstLine = texts.label;
    }
    texts.description = localizedValue(coupon.desc);
    if (coupon.minimumOrderAmount > 0)
        texts.minimumSpend = locale.translate(QStringLiteral("coupon_min_spend_label"), std::nullopt,
            { { QStringLiteral("amount"),
                formatCurrency(coupon.minimumOrderAmount, currencyOf(coupon), 0) } });
    // A used coupon shows the day it was used and its end time is ignored. An unused one without
    // an end time keeps an empty date line.
    if (coupon.usedTime) {
        texts.dateLine
            = locale.translateFirst({ QStringLiteral("coupon_used_date"), QStringLiteral("used_date"),
                                        QStringLiteral("redeemed_date") },
                std::nullopt, { { QStringLiteral("date"), dateText(*coupon.usedTime) } });
        texts.actionText
            = locale.translateFirst({ QStringLiteral("coupon_used_label"), QStringLiteral("used") });
    } else {
        if (coupon.endTime)
            texts.dateLine = locale.translateFirst(
                { QStringLiteral("coupon_expiration_date"), QStringLiteral("expiration_date") }, std::nullopt,
                { { QStringLiteral("date"), dateText(*coupon.endTime) } });
        texts.actionText = locale.translateFirst({ QStringLiteral("coupon_use_btn"), QStringLiteral("use") });
    }
    return texts;
}

CouponListModel::CouponListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

int CouponListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, so a valid parent reports no rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CouponListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Coupon &coupon = m_rows.at(index.row());
    const CouponCardTexts &texts = m_texts.at(index.row());
    switch (role) {
    case CodeRole:
        return coupon.code;
    case LabelRole:
        return texts.label;
    case LabelFirstLineRole:
        return texts.labelFirstLine;
    case LabelRestRole:
        return texts.labelRest;
    case MultiLineLabelRole:
        // Tested on the whole label, because one that ends in a line break has an empty labelRest
        // and still counts as multi-line.
        return texts.label.contains(QLatin1Char('\n'));
    case DescriptionRole:
        return texts.description;
    case MinimumSpendRole:
        return texts.minimumSpend;
    case DateLineRole:
        return texts.dateLine;
    case UsedRole:
        return coupon.isUsed();
    case ActionTextRole:
        return texts.actionText;
    default:
        return {};
    }
}

QHash<int, QByteArray> CouponListModel::roleNames() const
{
    // The names QML delegates use. A new role needs an entry here and a case in data().
    return { { CodeRole, "code" }, { LabelRole, "label" }, { LabelFirstLineRole, "labelFirstLine" },
        { LabelRestRole, "labelRest" }, { MultiLineLabelRole, "multiLineLabel" },
        { DescriptionRole, "description" }, { MinimumSpendRole, "minimumSpend" },
        { DateLineRole, "dateLine" }, { UsedRole, "used" }, { ActionTextRole, "actionText" } };
}

void CouponListModel::setCoupons(const QList<Coupon> &unused, const QList<Coupon> &used)
{
    const QList<Coupon> next = unused + used;
    // Rows count as the same when code and used state match at each position. With A and B unused,
    // a changed description of A is redrawn in place, but using A moves it behind B and forces a
    // reset. The size is compared first, which keeps m_rows.at(i) within range.
    bool sameRows = next.size() == m_rows.size();
    for (qsizetype i = 0; sameRows && i < next.size(); ++i)
        sameRows = next.at(i).code == m_rows.at(i).code && next.at(i).isUsed() == m_rows.at(i).isUsed();
    if (sameRows) {
        // Other fields, such as the description or end time, may differ even when the rows match,
        // so the coupons are replaced and their texts rebuilt.
        m_rows = next;
        retranslate();
        return;
    }
    beginResetModel();
    m_rows = next;
    m_texts.clear();
    for (const Coupon &coupon : m_rows)
        m_texts.append(couponCardTexts(coupon));
    // Views read the rows again as soon as the reset ends, so m_texts has to be complete by then.
    endResetModel();
    Q_EMIT countChanged();
}

void CouponListModel::retranslate()
{
    m_texts.clear();
    for (const Coupon &coupon : m_rows)
        m_texts.append(couponCardTexts(coupon));
    // An empty list has no valid index to report. Naming no roles tells the view that all of them
    // may have changed.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
}
