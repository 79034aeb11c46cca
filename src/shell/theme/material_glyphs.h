#pragma once

#include <QString>

// Family of the icon font the views draw their glyphs with.
QString materialIconFamily();
// The glyph of a named icon of that font ("close", "warning", ...); empty for
// a name the table does not hold.
QString materialGlyph(const QString &name);
