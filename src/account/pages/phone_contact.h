#pragma once

#include "shell/controls/phone_number.h"

#include <QString>

#include <optional>

// The number as the server takes it as a contact: the digits without the
// leading "+"; none while the field is empty.
inline std::optional<QString> phoneContactOf(const PhoneNumber &phone)
{
    if (!phone.phoneNumber || phone.phoneNumber->isEmpty())
        return std::nullopt;
    QString number = *phone.phoneNumber;
    if (number.startsWith(QLatin1Char('+')))
        number.remove(0, 1);
    return number;
}
