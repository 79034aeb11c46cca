/*
 * Pins down how typed account names, e-mail addresses and phone numbers are classified, normalised
 * and completed. The rules come from patterns and lists in ConfigConsts with built-in defaults
 * behind them, so the tests cover the defaults first and then overrides, empty values and removed
 * values. Those settings are shared by the whole process, which is why the test class resets them
 * around each test. The suggestion tests first derive the domains from the whitelist and then
 * filter a fixed list by what follows the at sign.
 */
#include "account/account_input.h"
#include "api/config_consts.h"

#include <gtest/gtest.h>

namespace {
class AccountInputTest : public ::testing::Test
{
protected:
    // Reset on both sides: before, so that a test sees the defaults whatever ran earlier, and
    // after, so that its overrides don't reach tests of other classes.
    void SetUp() override { ConfigConsts::resetForTests(); }
    void TearDown() override { ConfigConsts::resetForTests(); }
};

struct CheckCase
{
    // UTF-8 bytes, since some rows hold text in other scripts; fromUtf8 below depends on it.
    const char *text;
    bool forbidden;
    bool email;
    bool phone;
};

TEST_F(AccountInputTest, DefaultPatternsMatchTheirTexts)
{
    const CheckCase cases[] = {
        { "ab#cd", true, false, false },
        { "a&b", true, false, false },
        { "a;b", true, false, false },
        { "plain_name", false, false, false },
        { "first.last+tag@mail.example.com", false, true, false },
        { "someone@localhost", false, false, false },
        { "+86 138 0000 0000", false, false, true },
        { "13800000000", false, false, true },
        { "12345678901234567", false, false, false }, // 17 digits
        { "138-0000-0000", false, false, false }, // a hyphen is not white space
        { "", false, false, false },
        // Letters and digits of other scripts are not "\w" or "\d".
        { "用户@例子.com", false, false, false },
        { "١٢٣٤٥", false, false, false },
    };
    for (const CheckCase &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(hasForbiddenChars(text), c.forbidden) << c.text;
        EXPECT_EQ(isValidEmail(text), c.email) << c.text;
        EXPECT_EQ(isPhoneNumber(text), c.phone) << c.text;
    }
    // No value at all is accepted as an argument and gives the same answer as the empty text in
    // the table.
    EXPECT_FALSE(isValidEmail(std::nullopt));
    EXPECT_FALSE(isPhoneNumber(std::nullopt));
}

TEST_F(AccountInputTest, OverridesReplaceAndEmptyPatternsSwitchOff)
{
    // An empty pattern turns its rule off, and the result differs by rule: nothing counts as
    // forbidden any more, but nothing counts as an e-mail address or phone number either. Without
    // the formatting pattern, normalising returns "+86 138" untouched.
    ConfigConsts::set(QStringLiteral("invalid_input_regex"), QString());
    ConfigConsts::set(QStringLiteral("email_regex"), QString());
    ConfigConsts::set(QStringLiteral("phone_regex"), QString());
    ConfigConsts::set(QStringLiteral("phone_formatting_regex"), QString());
    EXPECT_FALSE(hasForbiddenChars(QStringLiteral("#&;")));
    EXPECT_FALSE(isValidEmail(QStringLiteral("a@b.com")));
    EXPECT_FALSE(isPhoneNumber(QStringLiteral("13800000000")));
    EXPECT_EQ(normalizePhoneNumber(QStringLiteral("+86 138")), QStringLiteral("+86 138"));

    ConfigConsts::set(QStringLiteral("invalid_input_regex"), QStringLiteral("x"));
    EXPECT_TRUE(hasForbiddenChars(QStringLiteral("axb"))); // matches anywhere
    // The override replaces the default pattern and does not add to it, so "#" is allowed now.
    EXPECT_FALSE(hasForbiddenChars(QStringLiteral("a#b")));
    // A none value is the same as absent.
    ConfigConsts::set(QStringLiteral("email_regex"), QVariant());
    // The address was rejected above under the empty pattern; with the none value the built-in
    // pattern is back.
    EXPECT_TRUE(isValidEmail(QStringLiteral("a@b.com")));
    ConfigConsts::set(QStringLiteral("phone_prepend"), QStringLiteral("1"));
    // Removing the empty override brings the default formatting back. "555 0100" then loses its
    // space to become "5550100", and the prefix "1" makes it "15550100".
    ConfigConsts::remove(QStringLiteral("phone_formatting_regex"));
    EXPECT_EQ(prefixPhoneNumber(QStringLiteral("555 0100")), QStringLiteral("15550100"));
}

TEST_F(AccountInputTest, PhoneNumbersNormaliseToTheirNationalDigits)
{
    // Separators and the leading 86 are dropped, with or without a plus sign. Hyphens go too,
    // although isPhoneNumber rejects the hyphenated text.
    const std::pair<const char *, const char *> cases[] = {
        { "+86 138 0000 0000", "13800000000" },
        { "8613800000000", "13800000000" },
        { "138-0000-0000", "13800000000" },
        { "13800000000", "13800000000" },
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(normalizePhoneNumber(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    EXPECT_EQ(prefixPhoneNumber(QStringLiteral("13800000000")), QStringLiteral("8613800000000"));
}

TEST_F(AccountInputTest, AccountKindAndOriginalName)
{
    // A phone number is rewritten to its prefixed form, so the text as typed is kept beside it. An
    // e-mail address has no such second form and leaves originalUsername empty.
    const AccountName phone = accountNameOf(QStringLiteral("+86 138 0000 0000"));
    EXPECT_EQ(phone.kind, QStringLiteral("phone"));
    EXPECT_EQ(phone.name, QStringLiteral("8613800000000"));
    EXPECT_EQ(phone.originalUsername, QStringLiteral("+86 138 0000 0000"));
    const AccountName email = accountNameOf(QStringLiteral("a@b.com"));
    EXPECT_EQ(email.kind, QStringLiteral("email"));
    EXPECT_FALSE(email.originalUsername.has_value());
    // Whatever is neither phone nor e-mail is a user name. Length plays no part here: "demo" has
    // four characters, below the minimum of six tested next.
    EXPECT_EQ(accountNameOf(QStringLiteral("demo")).kind, QStringLiteral("username"));
}

TEST_F(AccountInputTest, LengthRuleBounds)
{
    // Both bounds are inclusive: 6 and 32 pass, 5 and 33 fail.
    EXPECT_FALSE(hasValidAccountLength(QString(5, QLatin1Char('a'))));
    EXPECT_TRUE(hasValidAccountLength(QString(6, QLatin1Char('a'))));
    EXPECT_TRUE(hasValidAccountLength(QString(32, QLatin1Char('a'))));
    EXPECT_FALSE(hasValidAccountLength(QString(33, QLatin1Char('a'))));
}

TEST_F(AccountInputTest, SuggestionDomainsFromTheWhitelist)
{
    const QStringList builtIn = emailSuggestionDomains();
    ASSERT_EQ(builtIn.size(), 5);
    for (const QString &d : builtIn) {
        EXPECT_TRUE(d.startsWith(QLatin1Char('@')));
        EXPECT_EQ(d, d.toLower());
    }
    // The alternatives in the brackets are split, lower-cased and given the at sign.
    // "Mail.Example" and "MAIL.example" then coincide, and only the first place is kept.
    ConfigConsts::set(
        QStringLiteral("email_whitelist"), QStringLiteral("@(Mail.Example|other.test|MAIL.example)"));
    EXPECT_EQ(emailSuggestionDomains(),
        (QStringList { QStringLiteral("@mail.example"), QStringLiteral("@other.test") }));
    ConfigConsts::set(QStringLiteral("email_whitelist"), QString());
    // An empty whitelist gives one bare "@", not an empty list.
    EXPECT_EQ(emailSuggestionDomains(), QStringList { QStringLiteral("@") });
}

TEST_F(AccountInputTest, OptionsOnlyAfterTheAtSign)
{
    const QStringList domains { QStringLiteral("@gmail.com"), QStringLiteral("@outlook.com"),
        QStringLiteral("@qq.com") };
    EXPECT_TRUE(emailSuggestionOptions(QStringLiteral("name"), domains).isEmpty());
    EXPECT_EQ(emailSuggestionOptions(QStringLiteral("name@"), domains), domains);
    // The typed part must match the start of the domain, ignoring case. Each of the three domains
    // contains an "o" somewhere, but only outlook.com begins with one.
    EXPECT_EQ(emailSuggestionOptions(QStringLiteral("name@O"), domains),
        QStringList { QStringLiteral("@outlook.com") });
    // A complete suggestion typed exactly is not offered again.
    EXPECT_TRUE(emailSuggestionOptions(QStringLiteral("name@qq.com"), domains).isEmpty());
}
} // namespace
