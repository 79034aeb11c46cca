/*
 * Turns the store's plans of one type into card rows and keeps the page's selection in step with
 * the catalogue. A store or language change leads to rebuild, which refills the card list and, for
 * the active list only, queues one keepSelection. The selection belongs to the page: this code
 * reads it and asks for changes through the Owner callbacks, never storing more than the id to
 * highlight. A pull-down runs reload, whose outcome drives the refresh header until a timer closes
 * it.
 */
#include "store/pages/plan_list_state.h"

#include "account/user_model.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "shell/theme/brand_theme.h"
#include "store/store_model.h"

#include <QMetaEnum>

QString PlanStyle::text(Member member)
{
    return QStringLiteral("PlanStyle.") + QLatin1String(QMetaEnum::fromType<Member>().valueToKey(member));
}

PlanStyle::Member PlanStyle::current()
{
    return currentTheme()->isSibling() ? tesmoStyle : korvStyle;
}

int PlanCardList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_plans.size());
}

// Delegates bind to these strings, so a renamed role has to be renamed in the view as well.
QHash<int, QByteArray> PlanCardList::roleNames() const
{
    return { { PlanIdRole, "planId" }, { NameRole, "name" }, { SelectedRole, "selected" },
        { PositionRole, "position" }, { DataRole, "dataText" }, { DevicesRole, "devicesText" },
        { DurationRole, "durationText" }, { StruckDaysRole, "struckDays" }, { BonusRole, "bonusText" },
        { PriceRole, "priceText" }, { ListPriceRole, "listPriceText" }, { UnitPriceRole, "unitPriceText" },
        { DiscountLabelRole, "discountLabel" }, { ShowDiscountRole, "showDiscount" },
        { ShowBadgeRole, "showBadge" }, { BadgeRole, "badgeText" }, { RecommendedRole, "recommended" },
        { PopularRole, "popular" } };
}

QVariant PlanCardList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_plans.size())
        return {};
    // Plans and cards are parallel lists that share the row number; setPlans replaces both
    // together.
    const Plan &plan = m_plans.at(index.row());
    const PlanCard &card = m_cards.at(index.row());
    switch (role) {
    case PlanIdRole:
        return plan.id.value_or(QString());
    case NameRole:
        return plan.displayName();
    case SelectedRole:
        // The has_value test matters: two empty optionals compare equal, so without it a plan
        // lacking an id would look selected when nothing is.
        return m_selectedId.has_value() && plan.id == m_selectedId;
    case PositionRole:
        return index.row();
    case DataRole:
        return card.dataText;
    case DevicesRole:
        return card.devicesText;
    case DurationRole:
        return card.durationText;
    case StruckDaysRole:
        return card.struckDays ? QString::number(*card.struckDays) : QString();
    case BonusRole:
        return card.bonusText;
    case PriceRole:
        return card.priceText;
    case ListPriceRole:
        return card.listPriceText;
    case UnitPriceRole:
        return card.unitPriceText;
    case DiscountLabelRole:
        return card.discountLabel;
    case ShowDiscountRole:
        return card.showsDiscountLabel(plan, m_style);
    case ShowBadgeRole:
        return card.showBadge;
    case BadgeRole:
        return card.showBadge ? LocaleModel::instance().translate(card.badgeKey) : QString();
    case RecommendedRole:
        return plan.recommended;
    case PopularRole:
        return plan.popular;
    default:
        return {};
    }
}

void PlanCardList::setPlans(const QList<Plan> &plans, const std::optional<QString> &selectedId, int style)
{
    QList<PlanCard> cards;
    cards.reserve(plans.size());
    for (const Plan &plan : plans)
        cards.append(PlanCard::of(plan));
    // Rows count as the same only if id and pid match position by position. A new price on plans
    // A, B keeps the rows, while B, A or a third plan resets the model.
    bool sameRows = plans.size() == m_plans.size();
    for (qsizetype i = 0; sameRows && i < plans.size(); ++i)
        sameRows = plans.at(i).id == m_plans.at(i).id && plans.at(i).pid == m_plans.at(i).pid;
    // Set before either signal goes out, because views read the data again as soon as they are
    // told.
    m_style = style;
    m_selectedId = selectedId;
    if (!sameRows) {
        beginResetModel();
        m_plans = plans;
        m_cards = std::move(cards);
        endResetModel();
        return;
    }
    m_plans = plans;
    m_cards = std::move(cards);
    // The same cards stay: their delegates (and their pictures) are kept.
    if (!m_plans.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_plans.size()) - 1));
}

PlanListState::Timing &PlanListState::timing()
{
    static Timing values;
    return values;
}

PlanListState::PlanListState(QString type, StoreModel *store, UserModel *users, Owner owner, QObject *parent)
    : QObject(parent)
    , m_type(std::move(type))
    , m_store(store)
    , m_users(users)
    , m_owner(std::move(owner))
    , m_style(PlanStyle::current())
{
    // One shot per result: the timeout empties the refresh state, which closes the header.
    m_closeTimer.setSingleShot(true);
    connect(&m_closeTimer, &QTimer::timeout, this, [this] { setRefreshState(QString()); });
    if (m_store)
        connect(m_store, &StoreModel::changed, this, &PlanListState::rebuild);
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &PlanListState::rebuild);
    // The list is not active yet, so this first build fills the cards without touching the
    // selection.
    rebuild();
}

QColor PlanListState::accentColor() const
{
    return isVip() ? QColor::fromRgba(0xFFF6814C) : currentTheme()->accentColor();
}

bool PlanListState::isTablet() const
{
    return AppValues::deviceContext().isTablet.value_or(false);
}

QList<Plan> PlanListState::ownPlans() const
{
    if (!m_store)
        return {};
    return isVip() ? m_store->vipPlans : m_store->regularPlans;
}

// Becoming active rebuilds, since the upkeep was skipped while the list was inactive and the
// selection may have gone stale.
void PlanListState::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    if (active)
        rebuild();
}

void PlanListState::rebuild()
{
    std::optional<QString> selectedId;
    if (m_owner.selected) {
        if (const std::optional<Plan> plan = m_owner.selected())
            selectedId = plan->id;
    }
    m_cards.setPlans(ownPlans(), selectedId, m_style);
    Q_EMIT built();
    // The flag merges bursts: three store changes before the event loop runs again give three
    // builds but one upkeep.
    if (!m_active || m_upkeepScheduled)
        return;
    m_upkeepScheduled = true;
    // Deferred so that onSelect is not called from inside the signal that caused the build. With
    // this as context, the call is dropped if the list is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_upkeepScheduled = false;
        keepSelection();
    });
}

// Tries in order: the present selection, the plan the page was opened for, then the first
// recommended plan of this list's own type. If none fits, nothing is selected.
void PlanListState::keepSelection()
{
    if (!m_store || !m_owner.onSelect)
        return;
    // Both types are searched, so a selected VIP plan is not dropped merely because the regular
    // list is the one on screen.
    const QList<Plan> all = m_store->vipPlans + m_store->regularPlans;
    const std::optional<Plan> selected = m_owner.selected ? m_owner.selected() : std::nullopt;
    if (selected) {
        const bool present = std::any_of(
            all.begin(), all.end(), [&](const Plan &plan) { return plan.pid == selected->pid; });
        if (!present)
            m_owner.onSelect(std::nullopt);
        // Also ends the pass after a vanished plan was cleared; a replacement is not looked for
        // until a later upkeep.
        return;
    }
    const std::optional<QString> id = m_owner.id ? m_owner.id() : std::nullopt;
    const std::optional<QString> pid = m_owner.pid ? m_owner.pid() : std::nullopt;
    if (id || pid) {
        for (const Plan &plan : all) {
            // Either key is enough, and each is tested for a value first so that a plan lacking it
            // does not match an absent request.
            if ((id && plan.id == id) || (pid && plan.pid == pid)) {
                m_owner.onSelect(plan);
                const int tab = plan.type == QLatin1String("vip") ? 1 : 0;
                if (m_owner.moveTab)
                    QTimer::singleShot(0, this, [this, tab] { m_owner.moveTab(tab); });
                return;
            }
        }
    }
    for (const Plan &plan : ownPlans()) {
        if (plan.recommended) {
            m_owner.onSelect(plan);
            return;
        }
    }
}

// Only reports the tap. The highlighted row follows when the next rebuild reads the selection back
// from the owner.
void PlanListState::select(int row)
{
    const QList<Plan> &plans = m_cards.plans();
    if (row < 0 || row >= plans.size() || !m_owner.onSelect)
        return;
    m_owner.onSelect(plans.at(row));
}

QString PlanListState::refreshText() const
{
    if (m_refreshState == QLatin1String("success"))
        return LocaleModel::instance().translate(QStringLiteral("plan_update_success"));
    if (m_refreshState == QLatin1String("failed"))
        return LocaleModel::instance().translate(QStringLiteral("plan_update_failed"));
    return QString();
}

void PlanListState::setRefreshState(const QString &state)
{
    if (m_refreshState == state)
        return;
    m_refreshState = state;
    Q_EMIT refreshChanged();
}

void PlanListState::refresh()
{
    // A second pull during a load is ignored, so two reloads never compete for the header.
    if (m_refreshState == QLatin1String("loading"))
        return;
    spawnGuarded(reload());
}

QCoro::Task<> PlanListState::reload()
{
    if (!m_store)
        co_return;
    const ResumeGuard self(this);
    // A close still pending from the previous result would otherwise empty the state in the middle
    // of this load.
    m_closeTimer.stop();
    setRefreshState(QStringLiteral("loading"));
    QString outcome;
    const QString token = m_users && m_users->user() ? m_users->user()->token : QString();
    // The callbacks write to outcome by reference; it lives in this coroutine's frame, which stays
    // suspended while the load is awaited.
    StoreModel::PlansCallback onPlans = [self, &outcome](const QList<Plan> &plans) {
        if (!self)
            return;
        // Checked against the plans just delivered: a selected plan whose pid is no longer among
        // them is cleared.
        const std::optional<Plan> selected = self->m_owner.selected ? self->m_owner.selected() : std::nullopt;
        if (selected && self->m_owner.onSelect
            && std::none_of(
                plans.begin(), plans.end(), [&](const Plan &plan) { return plan.pid == selected->pid; }))
            self->m_owner.onSelect(std::nullopt);
        outcome = QStringLiteral("success");
    };
    StoreModel::ErrorCallback onError
        = [&outcome](std::exception_ptr) { outcome = QStringLiteral("failed"); };
    QCoro::Task<> load = m_store->loadPlans(QStringLiteral("buy"), token, std::nullopt, onPlans, onError);
    co_await std::move(load);
    if (!self)
        co_return;
    // A load skipped (one of its kind runs) or taken over by the signed-out
    // path reports nothing: the header just closes.
    setRefreshState(outcome);
    // Only a reported result is left on show, for resultShown (1000 ms by default), before the
    // timer closes the header.
    if (!outcome.isEmpty())
        m_closeTimer.start(timing().resultShown);
}
