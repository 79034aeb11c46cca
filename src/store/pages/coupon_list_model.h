#pragma once

#include "store/coupon.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// What a coupon card shows, in the current language.
struct CouponCardTexts
{
    QString label; // "" for a type without a label
    QString labelFirstLine; // the label split at its first line break
    QString labelRest;
    QString description;
    QString minimumSpend;
    QString dateLine;
    QString actionText; // the use button, or the used label
};
CouponCardTexts couponCardTexts(const Coupon &coupon);
// The discount label alone (percentage, fixed amount or extra days).
QString couponDiscountLabel(const Coupon &coupon);

// The coupon cards of the coupon centre: unused ones, then used ones.
class CouponListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the coupon centre")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        CodeRole = Qt::UserRole + 1,
        LabelRole,
        LabelFirstLineRole,
        LabelRestRole,
        MultiLineLabelRole,
        DescriptionRole,
        MinimumSpendRole,
        DateLineRole,
        UsedRole,
        ActionTextRole,
    };

    explicit CouponListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }
    const QList<Coupon> &rows() const { return m_rows; }

    // Same codes in the same order: the rows are redrawn in place.
    void setCoupons(const QList<Coupon> &unused, const QList<Coupon> &used);
    // Texts follow the language.
    void retranslate();

Q_SIGNALS:
    void countChanged();

private:
    QList<Coupon> m_rows;
    QList<CouponCardTexts> m_texts;
};
