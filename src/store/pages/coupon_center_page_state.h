#pragma once

#include "shell/routes/route_args.h"
#include "store/pages/coupon_list_model.h"
#include "store/pages/redeem_code_form_state.h"
#include "store/pages/store_credit_list_model.h"

#include "account/user_model.h"
#include "platform/router.h"
#include "store/store_model.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

class Router;
class StoreModel;
class UserModel;

// The coupon centre: the coupons tab and the store-credit tab with the
// redeem form. Loads the coupons and store credits once per signed-in user
// id; a guest is asked for an account after the first frame.
class CouponCenterPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(CouponListModel *coupons READ coupons CONSTANT)
    Q_PROPERTY(StoreCreditListModel *credits READ credits CONSTANT)
    Q_PROPERTY(RedeemCodeFormState *redeemForm READ redeemForm CONSTANT)
    Q_PROPERTY(bool couponsLoading READ couponsLoading NOTIFY listsChanged)
    Q_PROPERTY(bool creditsLoading READ creditsLoading NOTIFY listsChanged)
    Q_PROPERTY(QString titleText READ titleText NOTIFY textsChanged)
    Q_PROPERTY(QString couponsTabText READ couponsTabText NOTIFY textsChanged)
    Q_PROPERTY(QString creditsTabText READ creditsTabText NOTIFY textsChanged)
    Q_PROPERTY(QString couponsEmptyText READ couponsEmptyText NOTIFY textsChanged)
    Q_PROPERTY(QString creditsEmptyText READ creditsEmptyText NOTIFY textsChanged)
    Q_PROPERTY(QString myCardsTitle READ myCardsTitle NOTIFY textsChanged)
    Q_PROPERTY(QString countChipText READ countChipText NOTIFY listsChanged)
    Q_PROPERTY(QString infoText READ infoText NOTIFY textsChanged)

public:
    CouponCenterPageState(Router *context, CouponCenterArgs args, UserModel *users, StoreModel *store,
        QObject *parent = nullptr);

    int tab() const { return m_tab; }
    void setTab(int tab);
    CouponListModel *coupons() { return &m_coupons; }
    StoreCreditListModel *credits() { return &m_credits; }
    RedeemCodeFormState *redeemForm() { return m_redeemForm; }
    bool couponsLoading() const;
    bool creditsLoading() const;
    const std::optional<QString> &seenUid() const { return m_seenUid; }

    QString titleText() const;
    QString couponsTabText() const;
    QString creditsTabText() const;
    QString couponsEmptyText() const;
    QString creditsEmptyText() const;
    QString myCardsTitle() const;
    QString countChipText() const;
    QString infoText() const;

    // The view has drawn its first frame (or, without a window, at once).
    Q_INVOKABLE void watchFirstFrame(QQuickItem *view);
    Q_INVOKABLE void useCoupon(int row);
    Q_INVOKABLE void openCredit(int row);
    // Runs on every change of the user model (and once at start).
    void dependenciesChanged();

Q_SIGNALS:
    void tabChanged();
    void listsChanged();
    void textsChanged();
    // Leaving the store-credit tab takes the keyboard away from its field.
    void releaseFocus();

private:
    void syncLists();
    void viewShown();

    QPointer<Router> m_context;
    QPointer<UserModel> m_users;
    QPointer<StoreModel> m_store;
    int m_tab = 0;
    CouponListModel m_coupons;
    StoreCreditListModel m_credits;
    RedeemCodeFormState *m_redeemForm = nullptr;
    std::optional<QString> m_seenUid;
    bool m_reloadPending = false;
    bool m_shown = false;
    bool m_askPending = false;
};
