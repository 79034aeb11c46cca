/*
 * Declares a read-only list model of store credits, together with the texts a tile shows. The
 * credits come in as a whole through setCredits; the model keeps them beside the prepared texts,
 * and views read both through the roles.
 */
#pragma once

#include "core/store_credit.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// What a store-credit tile shows, in the current language.
struct StoreCreditTileTexts
{
    QString date; // "yyyy-MM-dd" or ""
    QString planName;
    QString stateLabel;
    QString dateLine; // "" without a date
};
StoreCreditTileTexts storeCreditTileTexts(const StoreCredit &credit);

// The store-credit tiles of the coupon centre, in the loaded order.
class StoreCreditListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the coupon centre")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int unusedCount READ unusedCount NOTIFY countChanged)

public:
    // Starts above Qt::UserRole, clear of Qt's built-in roles.
    enum Role {
        NumberRole = Qt::UserRole + 1,
        PlanNameRole,
        StateLabelRole,
        DateLineRole,
        UnusedRole,
        ShowPlanRowRole,
    };

    explicit StoreCreditListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }
    int unusedCount() const;
    const QList<StoreCredit> &rows() const { return m_rows; }
    // A row out of range gives a default-made credit, as QList::value does.
    StoreCredit credit(int row) const { return m_rows.value(row); }

    void setCredits(const QList<StoreCredit> &credits);
    void retranslate();

Q_SIGNALS:
    void countChanged();

private:
    QList<StoreCredit> m_rows;
    // One entry for each entry of m_rows, in the same order; a change to one list must be made to
    // the other.
    QList<StoreCreditTileTexts> m_texts;
};
