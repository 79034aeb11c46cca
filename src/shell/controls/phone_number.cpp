/*
 * Turns a dial code into a region, and loose route arguments into one phone number. The arguments
 * are first joined into a "+" number where a dial code allows it, then the dial code is shortened
 * until its region agrees with the ISO code. Every region comes from PhoneRules, so without its
 * module no dial code finds a country.
 */
#include "shell/controls/phone_number.h"

#include "shell/controls/phone_rules.h"

std::optional<QString> countryForDialCode(const QString &dialCode)
{
    QString digits = dialCode;
    if (digits.startsWith(QLatin1Char('+')))
        digits.remove(0, 1);
    bool ok = false;
    const int code = digits.toInt(&ok);
    if (!ok || digits.isEmpty() || code <= 0)
        return std::nullopt;
    const QString region = PhoneRules::regionForCountryCode(code);
    if (region.isEmpty())
        return std::nullopt;
    return region;
}

std::optional<PhoneNumber> phoneFromRouteArgs(const QVariantMap &args)
{
    const auto phone = args.constFind(QStringLiteral("phone"));
    if (phone == args.constEnd() || phone->isNull() || phone->canView<PhoneNumber>()
        || phone->metaType() == QMetaType::fromType<PhoneNumber>())
        return std::nullopt;
    auto text = [&args](const char *key) -> std::optional<QString> {
        const auto it = args.constFind(QLatin1String(key));
        if (it == args.constEnd() || it->isNull())
            return std::nullopt;
        return it->toString();
    };
    std::optional<QString> iso = text("isoCode");
    std::optional<QString> dial = text("dialCode");
    QString number = phone->toString();
    if (dial && !dial->startsWith(QLatin1Char('+')))
        dial = QLatin1Char('+') + *dial;
    if (dial && !number.startsWith(QLatin1Char('+')))
        number = *dial + number;
    if (number.startsWith(QLatin1Char('+'))) {
        // A missing or mismatched dial code is replaced by "+" and up to four digits, a first
        // guess that the loop below shortens: "+8613800138000" starts as "+8613", then tries
        // "+861" and stops at "+86" with CN.
        if (!dial || !number.startsWith(*dial))
            dial = number.left(5);
        std::optional<QString> country = countryForDialCode(*dial);
        // The first lookup counts too, or a plain "+86" would lose its code.
        if (country && !iso)
            iso = country;
        // Stops only where the region equals `iso`, given or just found. If no prefix agrees, the
        // dial code shrinks to nothing and is dropped, while the number and `iso` stay.
        while (!dial->isEmpty()) {
            if (country && country == iso)
                break;
            dial->chop(1);
            country = countryForDialCode(*dial);
            if (country && !iso)
                iso = country;
        }
        if (dial->isEmpty())
            dial.reset();
    }
    return PhoneNumber { number, dial, iso };
}
