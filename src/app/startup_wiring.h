#pragma once

// Fills the content work into start-up and the configuration apply: the ads
// load and their audience and the ad image prefetch.
void connectContentStartUp();
// The split-rule editor's popular sites get their logos from the server.
void connectWebLogos();

// The guided tours: their load at each configuration apply, who they are
// for, their image prefetch, and the handler the pages ask for their tour.
void connectTours();
// The top-sites popup after connecting and the logo pre-fetch of its load.
void connectTopSites();
