#pragma once

#include <QFuture>

// Registers the faces the views draw with, once per process, on a worker:
// the icon font compiled in as TrueType (the system's copy may be the WOFF2
// one, which would be decompressed on the UI thread at the first icon) and
// the brand's text face from its installed files, so that the UI thread
// never opens either through the system's font configuration. Completes once
// both are registered and the faces for the interface's language are matched
// (the Chinese ones only for a Chinese interface). The worker then ends, and
// no face it opened for itself stays open.
QFuture<void> installAppFonts();
