#pragma once

// The referral page joined to the rewards forms and loaders, the sharing
// pages to the user's store credits, the rewards views to the window's snack
// bar and the backup-domain card to the poster exporter.
void connectRewardsAndSharing();
