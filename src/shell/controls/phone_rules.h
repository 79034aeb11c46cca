#pragma once

#include <QString>

#include <optional>

// The phone-number rules of every country (dial codes, parsing), from a
// module loaded at the first call: the library behind them is large and
// only phone forms use it.
namespace PhoneRules {
// The dial code of a two-letter region ("CN" -> 86); 0 when it has none.
int countryCodeForRegion(const QString &isoCode);
// The main region of a dial code (86 -> "CN"); empty when none ("ZZ").
QString regionForCountryCode(int code);

struct Parsed
{
    int countryCode = 0;
    QString nationalNumber;
};
// A typed number read with `isoCode` as the region of a number without "+";
// none when it does not parse.
std::optional<Parsed> parse(const QString &text, const QString &isoCode);
} // namespace PhoneRules
