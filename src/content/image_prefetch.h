#pragma once

#include <QString>

// Warms the app's image cache for one address ahead of its first showing
// (logos of the top sites, media of ads and tours). The app implements it
// over its image cache and registers it.
class ImagePrefetch
{
public:
    enum class Kind { Logo, Media };
    virtual ~ImagePrefetch() = default;
    virtual void prefetch(const QString &address, Kind kind) = 0;
};
