/*
 * Turns country codes into display names through ICU and lists the codes ICU knows.
 * countryDisplayName() passes the chosen country and the current language to countryNameFor() and
 * translates a placeholder when that finds no name.
 */
#include "connection/country_names.h"

#include "connection/node_model.h"
#include "core/locale_model.h"

#include <unicode/uloc.h>

QString countryNameFor(const QString &code, const QString &language)
{
    if (code.isEmpty())
        return {};
    // ICU echoes a code it does not know, which means no name.
    const QByteArray region = QByteArray("und_") + code.toUpper().toLatin1();
    // Only zh_hans is respelled, as the locale id zh_Hans; other languages pass unchanged.
    const QByteArray display
        = language == QLatin1String("zh_hans") ? QByteArray("zh_Hans") : language.toLatin1();
    UChar buffer[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length
        = uloc_getDisplayCountry(region.constData(), display.constData(), buffer, 128, &status);
    // A name too long for the 128 units sets a failure status and counts as no name.
    if (U_FAILURE(status) || length <= 0)
        return {};
    const QString name = QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), length);
    if (name.compare(code, Qt::CaseInsensitive) == 0)
        return {};
    return name;
}

QString countryDisplayName()
{
    const QString name = countryNameFor(NodeModel::chosenCountry(), LocaleModel::instance().language());
    return name.isEmpty() ? LocaleModel::instance().translate(QStringLiteral("not_applicable")) : name;
}

const QStringList &isoCountryCodes()
{
    // Built on the first call and shared by later ones.
    static const QStringList codes = [] {
        QStringList out;
        for (const char *const *country = uloc_getISOCountries(); country && *country; ++country)
            out << QString::fromLatin1(*country);
        return out;
    }();
    return codes;
}
