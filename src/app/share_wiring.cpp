/*
 * Joins the referral page to the rewards form, the user model and the poster exporter by filling
 * hook tables with lambdas. Most hooks pass a call on to the user model and answer with an empty
 * or false value when there is no user. The form and the page stay separate objects:
 * joinFormToPage() links their change signals, and withdrawal options cross between them as
 * variant maps matched by id.
 */
#include "app/share_wiring.h"

#include "account/user_model.h"
#include "content/pages/backup_domain_dialog_state.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/router.h"
#include "share/pages/poster_notice.h"
#include "share/pages/referral_page_state.h"
#include "share/poster_image_export.h"
#include "share/share_hooks.h"
#include "shell/routes/open_route.h"
#include "store/pages/reward_ui.h"
#include "store/pages/rewards_form_actions.h"
#include "store/reward_rules.h"
#include "store/rewards_form_state.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

QVariantMap optionMap(const WithdrawalOption &option)
{
    QVariantMap map { { QStringLiteral("id"), option.id }, { QStringLiteral("points"), option.points },
        { QStringLiteral("amount"), option.amount } };
    // The currency key is left out, not set empty, when the option has none.
    if (option.currency)
        map.insert(QStringLiteral("currency"), *option.currency);
    return map;
}

QString optionId(const QVariant &option)
{
    // An unset variant becomes an empty map and so an empty id, which the callers below treat as
    // no choice.
    return option.toMap().value(QStringLiteral("id")).toString();
}

// The user's offered option with that id, none when it is not offered.
std::optional<WithdrawalOption> offeredOption(UserModel *user, const QString &id)
{
    if (!user || id.isEmpty())
        return std::nullopt;
    for (const WithdrawalOption &option : user->withdrawalOptions())
        if (option.id == id)
            return option;
    return std::nullopt;
}

// Keeps the form's balance, sign-in, busy flag and option choice and the
// page's in step, both ways; each side is written only when it differs.
void joinFormToPage(RewardsFormState *form, ReferralPageState *page, UserModel *user)
{
    // The lambdas are stored in or connected to objects with separate lifetimes, so they hold
    // guarded pointers and check them on each call.
    QPointer<ReferralPageState> pagePtr(page);
    QPointer<RewardsFormState> formPtr(form);
    QPointer<UserModel> userPtr(user);
    form->scrollToSection = [pagePtr](const QString &section) {
        if (pagePtr)
            pagePtr->scrollToSection(section);
    };
    form->showAgentRules = [pagePtr] {
        if (pagePtr)
            pagePtr->showAgentRules();
    };
    form->onAgentApplyDone = [pagePtr] {
        if (pagePtr)
            pagePtr->onAgentApplyDone();
    };
    form->context = rootRouteContext();
    // Sign-in and balance flow only from page to form, and the busy flag only from form to page;
    // the option choice flows both ways.
    const auto pageToForm = [pagePtr, formPtr, userPtr] {
        if (!pagePtr || !formPtr)
            return;
        formPtr->setSignedIn(pagePtr->signedIn());
        formPtr->setPointsBalance(pagePtr->pointsBalance());
        const QString id = optionId(pagePtr->selectedOption());
        const QString formId = formPtr->selectedOption() ? formPtr->selectedOption()->id : QString();
        // The id comparison ends the echo between the two signals: once both sides hold "a",
        // neither writes the option again. If the page picks "b" and it is not offered, the form
        // gets no option, and its next change signal clears the page's choice too.
        if (id != formId)
            formPtr->setSelectedOption(offeredOption(userPtr.data(), id));
    };
    const auto formToPage = [pagePtr, formPtr] {
        if (!pagePtr || !formPtr)
            return;
        pagePtr->setBusy(formPtr->busy());
        const QString formId = formPtr->selectedOption() ? formPtr->selectedOption()->id : QString();
        if (formId != optionId(pagePtr->selectedOption()))
            pagePtr->setSelectedOption(
                formPtr->selectedOption() ? QVariant(optionMap(*formPtr->selectedOption())) : QVariant());
    };
    // Each connection has the receiving object as its context, so it ends when either the page or
    // the form is destroyed.
    QObject::connect(page, &ReferralPageState::changed, form, pageToForm);
    QObject::connect(form, &RewardsFormState::changed, page, formToPage);
    // Neither signal has fired yet, so this first pass gives the form the page's current values.
    pageToForm();
}

// An item of the shown window that the snack bar can take its engine from.
QPointer<QQuickItem> snackContext()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        // A hidden window is passed over, since a notice placed in it would not be seen.
        if (!quick || !quick->isVisible())
            continue;
        for (QQuickItem *item : quick->contentItem()->childItems())
            if (qmlEngine(item))
                return item;
    }
    return {};
}

void connectReferralPage()
{
    ReferralHooks &hooks = referralHooks();
    hooks.isWithdrawFeatureOn = [] { return isWithdrawFeatureOn(); };
    hooks.isAgentActive = [](UserModel *user) { return user && isAgentActive(*user); };
    hooks.isAgentPending = [](UserModel *user) { return user && isAgentPending(*user); };
    // The coroutine lambda captures nothing: its parameters are copied into the coroutine frame,
    // whereas captures would stay in the lambda object and could be gone after a suspension.
    hooks.loadAgentStatus = [](UserModel *user, std::chrono::milliseconds age) -> QCoro::Task<> {
        if (!user)
            co_return;
        QCoro::Task<> loading = user->loadAgentStatus(age);
        co_await std::move(loading);
    };
    hooks.loadWithdrawalOptions = [](UserModel *user, std::chrono::milliseconds age) -> QCoro::Task<> {
        if (!user)
            co_return;
        QCoro::Task<> loading = user->loadWithdrawalOptions(age);
        co_await std::move(loading);
    };
    // The page gets its options as maps from optionMap(), so the choice it hands back still
    // carries the id that optionId() reads.
    hooks.withdrawalOptions = [](UserModel *user) {
        QVariantList options;
        if (user)
            for (const WithdrawalOption &option : user->withdrawalOptions())
                options.append(optionMap(option));
        return options;
    };
    hooks.makeRewardsFormState = [](ReferralPageState *page) -> QObject * {
        // The page is the form's parent, so the form is destroyed with it.
        auto *form = new RewardsFormState(page);
        joinFormToPage(form, page, page->userModel());
        return form;
    };
    hooks.redeemFormView = QStringLiteral("RedeemPointsForm");
    hooks.withdrawFormView = QStringLiteral("WithdrawForm");
    hooks.startAgentApplication = [](ReferralPageState *page) {
        // A null page gives a null form, so the body, which uses the page again, runs only when
        // both exist.
        if (auto *form = qobject_cast<RewardsFormState *>(page ? page->rewardsForm() : nullptr))
            spawnGuarded(startAgentApplication(form, page->userModel()));
    };
}

void connectStoreCredits()
{
    StoreCreditHooks &hooks = storeCreditHooks();
    hooks.storeCredits = [](UserModel *user) { return user ? user->storeCredits() : QList<StoreCredit>(); };
    hooks.loadStoreCredits
        = [](UserModel *user, std::chrono::milliseconds throttle, std::function<void()> onLoaded) {
              // Without a user nothing is started and onLoaded is not called, so a caller cannot
              // count on it to end a wait.
              if (user)
                  spawnGuarded(user->loadStoreCredits(throttle, std::move(onLoaded)));
          };
    hooks.replaceStoreCredit
        = [](UserModel *user, const StoreCredit &credit) { return user && user->replaceStoreCredit(credit); };
}

// The parameters are taken by value because the coroutine outlives the call that starts it.
QCoro::Task<bool> saveCard(QPointer<QQuickItem> card, QString fileName, QString message)
{
    QCoro::Task<bool> saving = PosterImageMixin::saveImageToDownloads(card, fileName);
    const bool saved = co_await std::move(saving);
    // The card may be destroyed while the image is being saved; the notice is then dropped, but
    // the result is still returned.
    if (card)
        PosterNotice::show(card,
            saved ? message : LocaleModel::instance().translate(QStringLiteral("image_save_fail_msg")),
            PosterNotice::kSaveLines);
    co_return saved;
}

} // namespace

// Everything here is assigned rather than appended, so a second call replaces the hooks instead of
// doubling them.
void connectRewardsAndSharing()
{
    connectReferralPage();
    connectStoreCredits();
    // The item is looked up when a message is shown, not when the hook is set, because no window
    // need be visible yet at that point.
    rewardUi().showSnackBar = [](const QString &message) {
        PosterNotice::show(snackContext(), message, PosterNotice::kSaveLines);
    };
    BackupDomainDialogState::setCardSaver(saveCard);
}
