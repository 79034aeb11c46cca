#pragma once

#include "store/plan.h"
#include "store/plan_card.h"

#include <QAbstractListModel>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class StoreModel;
class UserModel;

// The card layouts; a member's index picks the card (1 and 2 theirs, any
// other the classic one).
class PlanStyle
{
    Q_GADGET
public:
    enum Member { classicStyle = 0, korvStyle = 1, tesmoStyle = 2 };
    Q_ENUM(Member)
    static QString text(Member member);
    // The brand's member: tesmoStyle under the sibling brand, else korvStyle.
    static Member current();
};

// One row per plan card, rows kept across rebuilds of the same plans.
class PlanCardList : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a plan list")

public:
    enum Role {
        PlanIdRole = Qt::UserRole + 1,
        NameRole,
        SelectedRole,
        PositionRole,
        DataRole,
        DevicesRole,
        DurationRole,
        StruckDaysRole,
        BonusRole,
        PriceRole,
        ListPriceRole,
        UnitPriceRole,
        DiscountLabelRole,
        ShowDiscountRole,
        ShowBadgeRole,
        BadgeRole,
        RecommendedRole,
        PopularRole,
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setPlans(const QList<Plan> &plans, const std::optional<QString> &selectedId, int style);
    const QList<Plan> &plans() const { return m_plans; }
    const PlanCard &card(int row) const { return m_cards.at(row); }

private:
    QList<Plan> m_plans;
    QList<PlanCard> m_cards;
    std::optional<QString> m_selectedId;
    int m_style = 0;
};

// The plans of one type of the store's catalogue, one card each; the store
// page owns the selection and hears of taps through `onSelect`. After every
// build of the visible list the selection is kept valid once.
class PlanListState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the store page")
    Q_PROPERTY(PlanCardList *cards READ cards CONSTANT)
    Q_PROPERTY(QString type READ type CONSTANT)
    Q_PROPERTY(bool vip READ isVip CONSTANT)
    Q_PROPERTY(int cardStyle READ cardStyle CONSTANT)
    Q_PROPERTY(QColor accentColor READ accentColor CONSTANT)
    Q_PROPERTY(bool empty READ isEmpty NOTIFY built)
    Q_PROPERTY(bool tablet READ isTablet CONSTANT)
    // "" closed, "loading", "success" or "failed".
    Q_PROPERTY(QString refreshState READ refreshState NOTIFY refreshChanged)
    Q_PROPERTY(QString refreshText READ refreshText NOTIFY refreshChanged)

public:
    struct Owner
    {
        std::function<std::optional<Plan>()> selected;
        std::function<void(const std::optional<Plan> &)> onSelect;
        // The plan id and pid the page was opened for (none after the first selection).
        std::function<std::optional<QString>()> id;
        std::function<std::optional<QString>()> pid;
        // After the next frame: the tab that holds a preselected plan.
        std::function<void(int tab)> moveTab;
    };
    struct Timing
    {
        std::chrono::milliseconds resultShown { 1000 };
    };
    static Timing &timing();
    static constexpr qreal kRefreshHeaderHeight = 60;

    PlanListState(QString type, StoreModel *store, UserModel *users, Owner owner, QObject *parent = nullptr);

    PlanCardList *cards() { return &m_cards; }
    QString type() const { return m_type; }
    bool isVip() const { return m_type == QLatin1String("vip"); }
    int cardStyle() const { return m_style; }
    QColor accentColor() const;
    bool isEmpty() const { return m_cards.rowCount() == 0; }
    bool isTablet() const;
    QString refreshState() const { return m_refreshState; }
    QString refreshText() const;
    bool upkeepScheduled() const { return m_upkeepScheduled; }

    // The list on screen runs the selection upkeep; the other only builds.
    void setActive(bool active);
    // Reads the store again and schedules the upkeep.
    void rebuild();
    // The upkeep itself (run once after a build).
    void keepSelection();

    Q_INVOKABLE void select(int row);
    // The pull-down: reloads the catalogue; the header follows the load.
    Q_INVOKABLE void refresh();
    QCoro::Task<> reload();

Q_SIGNALS:
    void built();
    void refreshChanged();

private:
    QList<Plan> ownPlans() const;
    void setRefreshState(const QString &state);

    QString m_type;
    QPointer<StoreModel> m_store;
    QPointer<UserModel> m_users;
    Owner m_owner;
    PlanCardList m_cards;
    int m_style = 0;
    bool m_active = false;
    bool m_upkeepScheduled = false;
    QString m_refreshState;
    QTimer m_closeTimer;
};
