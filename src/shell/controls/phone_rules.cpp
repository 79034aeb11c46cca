/*
 * Reaches the phone-number library through three C functions, looked up by name in a separately
 * loaded module. The first call to a wrapper builds one shared Module, and later calls reuse its
 * pointers. The wrappers convert between Qt strings and C buffers, and answer 0, an empty string
 * or none when their function is missing.
 */
#include "shell/controls/phone_rules.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QStringList>

namespace {
// Beside the program (the build's tests and tools sit one folder below
// it), then where the installation puts it; never a folder named from
// outside.
#ifndef KORV_PHONE_MODULE_DIR
#define KORV_PHONE_MODULE_DIR ""
#endif
// Includes the closing null: the module refuses a text of 64 bytes or more instead of cutting it,
// so 63 bytes is the longest answer.
constexpr int kTextSize = 64;

// These signatures must match the module's extern "C" functions exactly. The pointers are cast
// from bare addresses, so neither compiler nor linker notices a difference.
struct Module
{
    using CodeForRegion = int (*)(const char *);
    using RegionForCode = int (*)(int, char *, int);
    using Parse = int (*)(const char *, const char *, int *, char *, int);
    QLibrary library;
    CodeForRegion codeForRegion = nullptr;
    RegionForCode regionForCode = nullptr;
    Parse parse = nullptr;

    Module()
    {
        const QString here = QCoreApplication::applicationDirPath();
        const QStringList dirs { here, here + QStringLiteral("/.."),
            QString::fromUtf8(KORV_PHONE_MODULE_DIR) };
        for (const QString &dir : dirs) {
            // An empty path would make QDir use the working directory, which depends on how the
            // program was started.
            if (dir.isEmpty())
                continue;
            // A bare name: QLibrary tries the platform's own prefix and suffix.
            library.setFileName(QDir(dir).filePath(QStringLiteral("korvinet-phone")));
            if (library.load())
                break;
        }
        codeForRegion
            = reinterpret_cast<CodeForRegion>(library.resolve("korv_phone_country_code_for_region"));
        regionForCode
            = reinterpret_cast<RegionForCode>(library.resolve("korv_phone_region_for_country_code"));
        parse = reinterpret_cast<Parse>(library.resolve("korv_phone_parse"));
        // Without it phone numbers are taken as typed, with no dial codes;
        // said once, loudly, since the installation is broken.
        if (!codeForRegion || !regionForCode || !parse)
            qWarning("The phone-number module could not be loaded (%s): phone numbers are not checked",
                qPrintable(library.errorString()));
    }
};

const Module &module()
{
    // Built once, so a failed load is not tried again before a restart. The application object
    // must exist by then, since the search starts from its folder.
    static const Module loaded;
    return loaded;
}
} // namespace

namespace PhoneRules {
int countryCodeForRegion(const QString &isoCode)
{
    const Module &m = module();
    return m.codeForRegion ? m.codeForRegion(isoCode.toUpper().toUtf8().constData()) : 0;
}

QString regionForCountryCode(int code)
{
    const Module &m = module();
    char region[kTextSize];
    // Covers both -1, when the region does not fit, and 0, when it is empty; `region` is read only
    // after a positive length.
    if (!m.regionForCode || m.regionForCode(code, region, kTextSize) <= 0)
        return {};
    const QString text = QString::fromUtf8(region);
    return text == QLatin1String("ZZ") ? QString() : text;
}

std::optional<Parsed> parse(const QString &text, const QString &isoCode)
{
    const Module &m = module();
    int code = 0;
    char national[kTextSize];
    // The UTF-8 temporaries live until the whole condition is evaluated, so their pointers hold
    // during the call.
    if (!m.parse
        || !m.parse(
            text.toUtf8().constData(), isoCode.toUpper().toUtf8().constData(), &code, national, kTextSize))
        return std::nullopt;
    return Parsed { code, QString::fromUtf8(national) };
}
} // namespace PhoneRules
