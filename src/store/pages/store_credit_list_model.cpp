/*
 * Turns store credits into ready-made tile texts and serves both to a view. setCredits stores the
 * credits and builds one text entry for each, so m_rows and m_texts have equal length and data()
 * can read them by the same row. The texts are already translated, so retranslate must run after a
 * language change to rebuild them.
 */
#include "store/pages/store_credit_list_model.h"

#include "core/locale_model.h"

StoreCreditTileTexts storeCreditTileTexts(const StoreCredit &credit)
{
    const LocaleModel &locale = LocaleModel::instance();
    StoreCreditTileTexts texts;
    // A used credit is dated by its redemption, any other by its expiry. Without that moment both
    // date and dateLine stay empty.
    const std::optional<QDateTime> &moment = credit.isUsed() ? credit.redeemTime : credit.expirationDate;
    if (moment)
        texts.date = moment->toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    texts.planName = credit.planNameText();
    // A state other than unused builds its own key: "expired" looks up
    // "store_credit_expired_label", with the raw state as the last entry.
    if (credit.isUnused())
        texts.stateLabel = locale.translateFirst(
            { QStringLiteral("store_credit_unused_label"), QStringLiteral("unused") });
    else
        texts.stateLabel = locale.translateFirst(
            { QStringLiteral("store_credit_") + credit.state + QStringLiteral("_label"), credit.state });
    if (!texts.date.isEmpty()) {
        // The keys run from the most specific one to the general ones.
        const QStringList keys = credit.isUsed()
            ? QStringList { QStringLiteral("store_credit_redeemed_date"), QStringLiteral("redeemed_date") }
            : QStringList { QStringLiteral("store_credit_") + credit.state
                      + QStringLiteral("_expiration_date"),
                  QStringLiteral("store_credit_expiration_date"), QStringLiteral("expiration_date") };
        texts.dateLine
            = locale.translateFirst(keys, std::nullopt, { { QStringLiteral("date"), texts.date } });
    }
    return texts;
}

StoreCreditListModel::StoreCreditListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

int StoreCreditListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int StoreCreditListModel::unusedCount() const
{
    return int(
        std::count_if(m_rows.begin(), m_rows.end(), [](const StoreCredit &c) { return c.isUnused(); }));
}

QVariant StoreCreditListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const StoreCredit &credit = m_rows.at(index.row());
    const StoreCreditTileTexts &texts = m_texts.at(index.row());
    switch (role) {
    case NumberRole:
        return credit.number;
    case PlanNameRole:
        return texts.planName;
    case StateLabelRole:
        return texts.stateLabel;
    case DateLineRole:
        return texts.dateLine;
    case UnusedRole:
        return credit.isUnused();
    case ShowPlanRowRole:
        return !texts.planName.isEmpty() || !texts.date.isEmpty();
    default:
        return {};
    }
}

QHash<int, QByteArray> StoreCreditListModel::roleNames() const
{
    return { { NumberRole, "number" }, { PlanNameRole, "planName" }, { StateLabelRole, "stateLabel" },
        { DateLineRole, "dateLine" }, { UnusedRole, "unused" }, { ShowPlanRowRole, "showPlanRow" } };
}

void StoreCreditListModel::setCredits(const QList<StoreCredit> &credits)
{
    // Credits with the same numbers and states in the same order are replaced in place. The view
    // then gets dataChanged instead of a model reset, which would make it drop its position, and
    // countChanged is not sent.
    bool sameRows = credits.size() == m_rows.size();
    for (qsizetype i = 0; sameRows && i < credits.size(); ++i)
        sameRows = credits.at(i).number == m_rows.at(i).number && credits.at(i).state == m_rows.at(i).state;
    if (sameRows) {
        m_rows = credits;
        retranslate();
        return;
    }
    // The texts must be refilled inside the reset, because data() checks the row against m_rows
    // and then reads m_texts.
    beginResetModel();
    m_rows = credits;
    m_texts.clear();
    for (const StoreCredit &credit : m_rows)
        m_texts.append(storeCreditTileTexts(credit));
    endResetModel();
    Q_EMIT countChanged();
}

void StoreCreditListModel::retranslate()
{
    m_texts.clear();
    for (const StoreCredit &credit : m_rows)
        m_texts.append(storeCreditTileTexts(credit));
    // An empty list has no first or last index to name, so nothing is sent.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
}
