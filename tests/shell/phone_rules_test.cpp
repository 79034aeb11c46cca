/*
 * Checks when the phone library enters the process and what the phone rules answer. It is one
 * single test because the order counts: the check that the library is absent has to run before the
 * first rule is asked for, and nothing can undo the loading within the same process.
 */
#include "shell/controls/phone_field_state.h"
#include "shell/controls/phone_number.h"
#include "tests/support/fresh_process.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {
// Looks for the library's name in the process's own memory map, as Linux lists it. The answer is
// false if the map can't be opened.
bool phoneLibraryMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libphonenumber");
}
} // namespace

// The phone-number library (with protobuf and abseil behind it) is not in
// memory until a phone rule is first asked for; then the rules answer as
// the library gives them.
TEST(PhoneRules, TheLibraryLoadsAtTheFirstRuleAndAnswers)
{
    // An earlier test in this process showed a phone form.
    if (phoneLibraryMapped() && rerunInFreshProcess())
        return;
    EXPECT_FALSE(phoneLibraryMapped()) << "loaded before any phone form";

    EXPECT_EQ(dialCodeOf(QStringLiteral("cn")), QStringLiteral("+86"));
    EXPECT_TRUE(phoneLibraryMapped());
    // An unknown country gives an empty string, while a known one is found in lower case too.
    EXPECT_EQ(dialCodeOf(QStringLiteral("XX")), QString());

    // The plus is optional. "1" is shared by several countries and resolves to US; an unassigned
    // code or text without digits gives no country.
    const struct
    {
        const char *dial;
        std::optional<QString> country;
    } dials[]
        = { { "+86", QStringLiteral("CN") }, { "1", QStringLiteral("US") }, { "+44", QStringLiteral("GB") },
              { "+999", std::nullopt }, { "+", std::nullopt }, { "abc", std::nullopt } };
    for (const auto &d : dials)
        EXPECT_EQ(countryForDialCode(QString::fromLatin1(d.dial)), d.country) << d.dial;

    // A typed "+44" wins over the selected CN and changes the country to GB. "12" is too short for
    // a real number but still becomes +8612, so nothing is rejected here. Empty text gives no
    // number, yet keeps the dial code of the selected country.
    const struct
    {
        const char *text;
        const char *iso;
        PhoneNumber number;
    } typed[] = {
        { "138 0013 8000", "CN",
            { QStringLiteral("+8613800138000"), QStringLiteral("+86"), QStringLiteral("CN") } },
        { "+44 20 7946 0958", "CN",
            { QStringLiteral("+442079460958"), QStringLiteral("+44"), QStringLiteral("GB") } },
        { "12", "CN", { QStringLiteral("+8612"), QStringLiteral("+86"), QStringLiteral("CN") } },
        { "", "US", { std::nullopt, QStringLiteral("+1"), QStringLiteral("US") } },
    };
    for (const auto &t : typed) {
        const PhoneNumber got
            = PhoneFieldState::numberOf(QString::fromUtf8(t.text), QString::fromLatin1(t.iso));
        EXPECT_EQ(got.phoneNumber, t.number.phoneNumber) << t.text;
        EXPECT_EQ(got.dialCode, t.number.dialCode) << t.text;
        EXPECT_EQ(got.isoCode, t.number.isoCode) << t.text;
    }
}
