/*
 * Fills the home page's guest hooks, so that each call starts a GuestModeOffer coroutine for the
 * page it is given, without the page waiting for the outcome.
 */
#include "app/guest_wiring.h"

#include "platform/guarded_zone.h"
#include "shell/pages/guest_mode_offer.h"
#include "shell/pages/home_page_state.h"

void connectGuestMode()
{
    HomePageState::GuestHooks &hooks = HomePageState::guestHooks();
    hooks.offerGuestMode = [](HomePageState &page, bool fromConnect) {
        spawnGuarded(GuestModeOffer::of(page).offerGuestMode(fromConnect));
    };
    hooks.showGuestStatusDialog
        = [](HomePageState &page) { spawnGuarded(GuestModeOffer::of(page).showGuestStatusDialog()); };
}
