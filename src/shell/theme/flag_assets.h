#pragma once

#include <QString>

#include <optional>

// Country flags are named "assets/images/flag/<country>.png" where the nodes
// ask for them; the images compiled in are the iso flags in SVG.

// The resource of a flag path (":/assets/images/flags/<country>.svg"), or
// none when the path names no flag.
std::optional<QString> flagResourceOf(const QString &assetPath);
// Whether the image of an asset path loads: a flag through its compiled-in
// image, any other path as it is.
bool assetImageLoads(const QString &assetPath);
