#pragma once

#include <QLatin1StringView>
#include <QString>

#include <optional>

// The character references of HTML (the table lives in html_entities.cpp,
// written by tools/gen_html_entities.py).

// The text of a named reference, given with its ";" when it has one
// ("plus;", "amp", "NotNestedGreaterGreater;"); none for an unknown name.
std::optional<QString> htmlNamedReference(QLatin1StringView name);
// Longest name in the table, ";" included.
int htmlNamedReferenceMaxLength();
// What a numeric reference to one of the remapped codes gives (NUL, CR, the
// C1 range read as windows-1252); none for every other code.
std::optional<QString> htmlNumericReferenceOverride(char32_t code);
// Codes a numeric reference gives nothing for (controls, non-characters).
bool htmlNumericReferenceIsDropped(char32_t code);
