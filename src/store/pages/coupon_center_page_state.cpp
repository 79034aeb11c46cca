/*
 * Mirrors the user model's coupons and store credits into two list models and decides when to load
 * them and when to ask for an account. dependenciesChanged() drives this: it compares the
 * signed-in user id with the last one seen, copies the lists, then either starts the loads or
 * marks the account question as pending. viewShown() asks that question, so a guest state found
 * before the first frame waits for it. The remaining methods supply translated texts and open
 * routes for a chosen row.
 */
#include "store/pages/coupon_center_page_state.h"

#include "account/user_model.h"
#include "api/api_service.h"
#include "core/locale_model.h"
#include "platform/first_frame.h"
#include "platform/guarded_zone.h"
#include "platform/router.h"
#include "store/pages/reward_ui.h"
#include "store/pages/store_page_links.h"
#include "store/store_model.h"

#include <QTimer>

CouponCenterPageState::CouponCenterPageState(
    Router *context, CouponCenterArgs args, UserModel *users, StoreModel *store, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_users(users)
    , m_store(store)
    // The tab control has exactly two tabs.
    , m_tab(args.tab == 1 ? 1 : 0)
    , m_redeemForm(new RedeemCodeFormState(context, args.code, users, store, this))
{
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, [this] {
        m_coupons.retranslate();
        m_credits.retranslate();
        Q_EMIT textsChanged();
        // countChipText is a translated text but notifies through listsChanged, so a language
        // change needs this signal as well as textsChanged.
        Q_EMIT listsChanged();
    });
    if (m_users)
        connect(m_users, &UserModel::changed, this, &CouponCenterPageState::dependenciesChanged);
    // A user who is already signed in triggers no change signal, so the first pass is run by hand.
    dependenciesChanged();
}

void CouponCenterPageState::setTab(int tab)
{
    tab = tab == 1 ? 1 : 0;
    if (tab == m_tab)
        return;
    m_tab = tab;
    Q_EMIT tabChanged();
    if (m_tab != 1)
        Q_EMIT releaseFocus();
}

void CouponCenterPageState::dependenciesChanged()
{
    std::optional<QString> uid;
    if (m_users && m_users->isSignedIn())
        uid = m_users->user()->uid;
    // Starting from no id, signing in as "a" sets the flag and loads, and a further change with
    // "a" loads nothing. Signing out sets the flag again but returns before the loads, so the next
    // sign-in loads afresh, even for "a".
    if (!m_reloadPending)
        m_reloadPending = uid != m_seenUid;
    m_seenUid = uid;
    syncLists();
    if (!uid) {
        m_askPending = true;
        // Once the first frame is past, nothing else would call viewShown(). The zero timer lets
        // the user model finish emitting its signal before the question is asked.
        if (m_shown)
            QTimer::singleShot(0, this, &CouponCenterPageState::viewShown);
        return;
    }
    if (m_reloadPending && m_users) {
        spawnGuarded(m_users->loadCoupons());
        spawnGuarded(m_users->loadStoreCredits());
        m_reloadPending = false;
        // The two loading properties notify through listsChanged, so this second pass makes the
        // view read them again after the loads were spawned.
        syncLists();
    }
}

void CouponCenterPageState::syncLists()
{
    if (!m_users)
        return;
    m_coupons.setCoupons(m_users->unusedCoupons(), m_users->usedCoupons());
    m_credits.setCredits(m_users->storeCredits());
    Q_EMIT listsChanged();
}

void CouponCenterPageState::watchFirstFrame(QQuickItem *view)
{
    QQuickWindow *window = view ? view->window() : nullptr;
    if (!window) {
        QTimer::singleShot(0, this, &CouponCenterPageState::viewShown);
        return;
    }
    afterNextFrame(window, this, [this] { viewShown(); });
    // Requests a frame, since an idle scene may draw none and the callback would then wait.
    window->update();
}

void CouponCenterPageState::viewShown()
{
    m_shown = true;
    if (!m_askPending)
        return;
    // Cleared before asking, so several queued calls lead to one question. The sign-in state is
    // checked again because it may have changed since the flag was set.
    m_askPending = false;
    if (m_users && m_users->isSignedIn())
        return;
    RewardUi::requireAccount(m_context, true);
}

bool CouponCenterPageState::couponsLoading() const
{
    return ApiService::instance().inFlight().value(QStringLiteral("user_coupons"), false);
}

bool CouponCenterPageState::creditsLoading() const
{
    return ApiService::instance().inFlight().value(QStringLiteral("store_credits"), false);
}

QString CouponCenterPageState::titleText() const
{
    return translated(QStringLiteral("coupon_center_title"));
}
QString CouponCenterPageState::couponsTabText() const
{
    return translated(QStringLiteral("coupons_tab"));
}
QString CouponCenterPageState::creditsTabText() const
{
    return translated(QStringLiteral("store_credit_tab"));
}
QString CouponCenterPageState::couponsEmptyText() const
{
    return translated(QStringLiteral("coupons_empty_msg"));
}
QString CouponCenterPageState::creditsEmptyText() const
{
    return translated(QStringLiteral("store_credit_empty_msg"));
}
QString CouponCenterPageState::myCardsTitle() const
{
    return translated(QStringLiteral("store_credit_my_cards_title"));
}
QString CouponCenterPageState::countChipText() const
{
    return LocaleModel::instance().translate(QStringLiteral("store_credits_count"), std::nullopt,
        { { QStringLiteral("count"), QString::number(m_credits.unusedCount()) } });
}
QString CouponCenterPageState::infoText() const
{
    // Shown only where the language has the text.
    return LocaleModel::instance().translate(QStringLiteral("store_credit_info_msg"), QString());
}

void CouponCenterPageState::useCoupon(int row)
{
    // The row comes from the view and indexes the joined list of unused, then used coupons; one
    // out of range is ignored.
    if (row < 0 || row >= m_coupons.count())
        return;
    StorePageLinks::openRoute(this, QStringLiteral("store"),
        { { QStringLiteral("coupon"), m_coupons.rows().at(row).code } }, StorePageLinks::Open::Push);
}

void CouponCenterPageState::openCredit(int row)
{
    if (row < 0 || row >= m_credits.count())
        return;
    StorePageLinks::openRoute(this, QStringLiteral("giftCode"),
        { { QStringLiteral("card"), QVariant::fromValue(m_credits.credit(row)) } },
        StorePageLinks::Open::Push);
}
