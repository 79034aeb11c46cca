#pragma once

#include <QString>

#include <gtest/gtest.h>

#include <initializer_list>

// Each marker must stand as a whole debug line after the one before it; a
// stage that runs early, late or not at all shows up as a marker out of place.
inline void expectDebugLinesInOrder(const QString &written, std::initializer_list<const char *> markers)
{
    qsizetype at = 0;
    for (const char *marker : markers) {
        const qsizetype found
            = written.indexOf(QStringLiteral("│ 🐛 ") + QString::fromLatin1(marker) + '\n', at);
        EXPECT_GE(found, at) << marker << " missing or out of order";
        at = qMax(at, found);
    }
}

// The production log lines of the staged start-up, first to last.
inline void expectStartupStagesInOrder(const QString &written)
{
    expectDebugLinesInOrder(written,
        { "----------PROD LOGS----------", "SDpgc", "RSc", "Iarc", "Ssc", "WI", "Brc", "acsacfes", "Str()",
            "r()e" });
}
