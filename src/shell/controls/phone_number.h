#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// A phone number as the phone field gives it: the full international
// number, its dial code ("+86") and its two-letter ISO country code.
struct PhoneNumber
{
    std::optional<QString> phoneNumber;
    std::optional<QString> dialCode;
    std::optional<QString> isoCode;

    friend bool operator==(const PhoneNumber &, const PhoneNumber &) = default;
};

// The phone number named by the route arguments "phone", "isoCode" and
// "dialCode"; none when "phone" is absent or already a PhoneNumber.
std::optional<PhoneNumber> phoneFromRouteArgs(const QVariantMap &args);

// The ISO code of the first country with that dial code ("+" optional).
std::optional<QString> countryForDialCode(const QString &dialCode);
