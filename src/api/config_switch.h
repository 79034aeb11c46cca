#pragma once

#include <QString>

// Whether the remote switch `key` is on (true, or the text "true", "1" or
// "on" in any case).
bool configSwitchOn(const QString &key);
