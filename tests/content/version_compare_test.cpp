/*
 * Checks with plain tables how version text becomes three numbers, how two versions are ordered,
 * and when an installed version falls outside optional bounds. Comparison and range checks follow
 * from the parsing rules, in which a missing or unreadable part counts as 0.
 */
#include "content/version_compare.h"

#include <QJsonValue>

#include <gtest/gtest.h>

namespace {

TEST(VersionCompare, ParsesThreeNumericParts)
{
    struct Case
    {
        const char *text;
        VersionTriple parsed;
    };
    // A part is read whole or not at all, so "3-beta" gives 0 and not 3. Spaces and signs are
    // accepted, and a fourth part is ignored. 9999999999 needs more than 32 bits, while a number
    // too big for 64 bits becomes 0.
    const Case cases[] = {
        { "2.10", { 2, 10, 0 } },
        { "1.2.3.4", { 1, 2, 3 } },
        { "1.2.3-beta", { 1, 2, 0 } },
        { "v1.2", { 0, 2, 0 } },
        { "  3 . +4 . -1 ", { 3, 4, -1 } },
        { "", { 0, 0, 0 } },
        { "1.4.2+187", { 1, 4, 0 } },
        { "1.0.202406151230", { 1, 0, 202406151230 } },
        { "1.0.9999999999", { 1, 0, 9999999999 } },
        { "1.0.99999999999999999999", { 1, 0, 0 } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseVersion(QString::fromUtf8(c.text)), c.parsed) << c.text;
}

TEST(VersionCompare, NewerIsNumericPartByPart)
{
    struct Case
    {
        const char *a;
        const char *b;
        bool newer;
    };
    // "1.2" and "1.2.0" are equal, so neither is newer. 2.10.0 beats 2.9.9 because 10 and 9 are
    // compared as numbers.
    const Case cases[] = {
        { "1.2", "1.2.0", false },
        { "1.2.0", "1.2", false },
        { "2.10.0", "2.9.9", true },
        { "2.9.9", "2.10.0", false },
        { "3", "2.99.99", true },
        { "1.4.3", "1.4.2", true },
        { "1.4.2", "1.4.3", false },
        { "1.4.2", "1.4.2", false },
        { "1.0.202406151230", "1.0.202406151229", true },
        { "1.0.202406151229", "1.0.202406151230", false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(isNewerVersion(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.newer)
            << c.a << " vs " << c.b;
}

TEST(VersionCompare, RangeBoundsAreInclusiveAndOptional)
{
    const QString installed = QStringLiteral("2.5.0");
    const QJsonValue none;
    struct Case
    {
        const char *name;
        QJsonValue max;
        QJsonValue min;
        bool outside;
    };
    // A word parses as 0.0.0: as a maximum it shuts out 2.5.0, as a minimum it admits it. Empty
    // text and null set no bound. JSON numbers work too: 2.1 reads as 2.1.0, which is below 2.5.0.
    const Case cases[] = {
        { "both bounds equal to it", QStringLiteral("2.5.0"), QStringLiteral("2.5.0"), false },
        { "minimum above it", none, QStringLiteral("2.5.1"), true },
        { "maximum below it", QStringLiteral("2.4.9"), none, true },
        { "no bounds", none, none, false },
        { "empty bounds", QStringLiteral(""), QStringLiteral(""), false },
        { "null bounds", QJsonValue(QJsonValue::Null), QJsonValue(QJsonValue::Null), false },
        { "a word as maximum", QStringLiteral("latest"), none, true },
        { "a word as minimum", none, QStringLiteral("latest"), false },
        { "number 2 as minimum", none, 2, false },
        { "number 3 as minimum", none, 3, true },
        { "number 2.1 as maximum", 2.1, none, true },
    };
    for (const Case &c : cases)
        EXPECT_EQ(isVersionOutOfRange(c.max, c.min, installed), c.outside) << c.name;
}

} // namespace
