#pragma once

#include <QString>

// Family of the icon font the views draw their glyphs with.
QString materialIconFamily();
// The glyph of a named icon of that font ("close", "warning", ...); empty for
// a name the table does not hold.
QString materialGlyph(const QString &name);

// The text of a configured icon code point in the installed icon font: code
// points the font numbers differently map to the same icon by name; others
// draw as themselves.
QString glyphForCodePoint(int codePoint);
