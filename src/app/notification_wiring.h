#pragma once

// Local notifications through the desktop's notification service: their
// start-up, the consent's forced start, the schedule after each
// configuration apply and the init page's permission dialog.
void connectNotifications();
