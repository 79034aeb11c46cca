#pragma once

#include "shell/dialogs/popup_dialog_state.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class AdPlacementShower;
class HomePageState;
#include "shell/page/loading_overlay.h"
class Router;

// The guest sheet: the trial, the sign-in and the sign-up choices. Closes
// with "guest", "login" or "code".
class GuestSheetState : public PopupDialogState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the guest offer")
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    explicit GuestSheetState(QObject *parent = nullptr);
    QVariantMap texts() const { return m_texts; }

private:
    QVariantMap m_texts;
};

// The free trial a visitor without an account is offered from the home
// page: the sheet, the guest-status, success, failure and trial-off
// dialogs, and the trial request. Lives with the home page (one per page),
// so the overlay of a running request goes with it.
class GuestModeOffer : public QObject
{
    Q_OBJECT

public:
    // The page's offer, made on first use.
    static GuestModeOffer &of(HomePageState &page);

    // The sheet when the trial may be offered, else the account-required or
    // the guest-status dialog.
    QCoro::Task<> offerGuestMode(bool fromConnect = false);
    QCoro::Task<> showGuestStatusDialog();
    QCoro::Task<> startGuestTrial(bool fromConnect);

    // The overlay of a guest request in progress; none otherwise.
    LoadingOverlay *guestOverlay() const { return m_guestOverlay; }

    // Follows the answer of the account-required, guest-status and
    // guest-failed dialogs: true opens sign-up, "login" or "code" that
    // route, on the context or the root one when it is gone.
    static void followAccountChoice(const QVariant &result, Router *context);

    // The trial's failure message for the server's reason.
    static QString failureMessage(const QString &reason);

Q_SIGNALS:
    // Which dialog opened ("sheet", "status", "required", "success",
    // "failed", "off"), with its message (tests).
    void dialogShown(const QString &which, const QString &message);

private:
    explicit GuestModeOffer(HomePageState &page);
    bool pageLive() const;
    Router *context() const;
    QCoro::Task<QVariant> showGuestSheet();
    QCoro::Task<> pickFreeRegion();
    QCoro::Task<> afterTrialStarted(bool fromConnect);
    QCoro::Task<> trialFailed(std::exception_ptr error);
    QCoro::Task<> showTrialOff();

    QPointer<HomePageState> m_page;
    AdPlacementShower &m_ads;
    QPointer<LoadingOverlay> m_guestOverlay;
};
