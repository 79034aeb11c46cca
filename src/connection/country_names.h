#pragma once

#include <QString>
#include <QStringList>

// The country's name in the UI language; "" when the code matches nothing.
QString countryNameFor(const QString &code, const QString &language);

// The chosen country's name in the current language, or the "not
// applicable" text when it has none.
QString countryDisplayName();

// Every two-letter country code ICU knows, in code order.
const QStringList &isoCountryCodes();
