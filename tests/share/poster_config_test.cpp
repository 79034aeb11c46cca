/*
 * Checks how poster settings are found, parsed and turned into links, file names and PosterInputs.
 * A poster kind and a setting name expand into a list of keys, and the first key present supplies
 * the value. The giftCardPoster and referralPoster builders then combine links built from settings
 * with the caller's data and translated text. Settings live in the process-wide ConfigConsts,
 * which the fixture clears around each test; translations merged into LocaleModel are not cleared
 * here.
 */
#include "api/config_consts.h"
#include "core/locale_model.h"
#include "share/poster_builders.h"
#include "share/poster_config.h"
#include "tests/support/task_wait.h"

#include <gtest/gtest.h>

namespace {
class PosterConfig : public ::testing::Test
{
protected:
    void SetUp() override { ConfigConsts::resetForTests(); }
    void TearDown() override { ConfigConsts::resetForTests(); }

    // No language is chosen in these tests, so entries go into whichever one is current, the same
    // one the builders read through the shared model.
    static void translate(const QMap<QString, QString> &entries)
    {
        LocaleModel::instance().mergeRemoteTranslations(LocaleModel::instance().language(), entries);
    }
};
} // namespace

// A gift poster tries its own prefix, then store_credit_poster, then the shared poster prefix. A
// referral poster has just share_poster ahead of the shared one.
TEST_F(PosterConfig, KeysGoFromTheMostSpecificToTheShared)
{
    EXPECT_EQ(posterConfigKeys(kGiftPosterKind, QStringLiteral("bg_url")),
        (QStringList { QStringLiteral("gift_poster_bg_url"), QStringLiteral("store_credit_poster_bg_url"),
            QStringLiteral("poster_bg_url") }));
    EXPECT_EQ(posterConfigKeys(kReferralPosterKind, QStringLiteral("bg_url")),
        (QStringList { QStringLiteral("share_poster_bg_url"), QStringLiteral("poster_bg_url") }));
}

// Presence decides, not content: with gift_poster_bg_url set to an empty string, the filled
// store_credit_poster_bg_url behind it is not reached and the result is an empty string. No value
// comes back when none of the keys is set.
TEST_F(PosterConfig, TheFirstPresentKeyWinsEvenWhenEmpty)
{
    struct Row
    {
        QList<QPair<const char *, const char *>> settings;
        QString kind;
        std::optional<QString> expected;
    };
    const Row rows[] = {
        { {}, kGiftPosterKind, std::nullopt },
        { { { "poster_bg_url", "p" } }, kGiftPosterKind, QStringLiteral("p") },
        { { { "poster_bg_url", "p" }, { "store_credit_poster_bg_url", "s" } }, kGiftPosterKind,
            QStringLiteral("s") },
        { { { "store_credit_poster_bg_url", "s" }, { "gift_poster_bg_url", "" } }, kGiftPosterKind,
            QString() },
        // The referral kind never reads a gift key.
        { { { "gift_poster_bg_url", "g" }, { "poster_bg_url", "p" } }, kReferralPosterKind,
            QStringLiteral("p") },
        { { { "share_poster_bg_url", "r" }, { "poster_bg_url", "p" } }, kReferralPosterKind,
            QStringLiteral("r") },
    };
    int index = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(index++);
        // Rows list just the keys they need, so a key left from the row before could win the
        // search in this one.
        ConfigConsts::resetForTests();
        for (const auto &[key, value] : row.settings)
            ConfigConsts::set(QLatin1String(key), QLatin1String(value));
        EXPECT_EQ(posterConfigValue(row.kind, QStringLiteral("bg_url")), row.expected);
    }
}

// Decimal and 0x text give the same kind of number, read as alpha, red, green, blue: 4294901760
// equals 0xFFFF0000. For 0x1FF0000FF the 33rd bit is dropped, which leaves 0xFF0000FF. Text that
// is no number, or is empty, gives the fallback.
TEST_F(PosterConfig, ColoursAreDecimalOrHexArgb)
{
    // The fallback is a colour that no parsable row encodes, so a failed parse cannot pass for a
    // successful one.
    const QColor white = QColor::fromRgba(0xFFFFFFFF);
    const QList<QPair<const char *, QRgb>> rows {
        { "4294901760", 0xFFFF0000 },
        { "0xFF00FF00", 0xFF00FF00 },
        { "0x800000FF", 0x800000FF },
        { "red", 0xFFFFFFFF },
        { "", 0xFFFFFFFF },
        // Only the low 32 bits count.
        { "0x1FF0000FF", 0xFF0000FF },
    };
    for (const auto &[text, expected] : rows) {
        SCOPED_TRACE(text);
        ConfigConsts::set(QStringLiteral("poster_text_color"), QLatin1String(text));
        EXPECT_EQ(posterConfigColor(kGiftPosterKind, QStringLiteral("text_color"), white).rgba(), expected);
    }
    // An absent key takes the fallback as well, a different path from the empty value in the
    // table.
    ConfigConsts::remove(QStringLiteral("poster_text_color"));
    EXPECT_EQ(posterConfigColor(kGiftPosterKind, QStringLiteral("text_color"), white), white);
}

TEST_F(PosterConfig, LinksEncodeEachPartAsAQueryComponent)
{
    const QList<QPair<QString, QString>> parameters { { QStringLiteral("sc"), QStringLiteral("A B") },
        { QStringLiteral("u"), QStringLiteral("7") } };
    // Without a base address in the settings there is no link, whatever the parameters are.
    EXPECT_EQ(buildConfigLink(QStringLiteral("store_credit_link"), parameters), QString());
    ConfigConsts::set(QStringLiteral("store_credit_link"), QStringLiteral("https://k.invalid/gift"));
    EXPECT_EQ(buildConfigLink(QStringLiteral("store_credit_link"), parameters),
        QStringLiteral("https://k.invalid/gift?sc=A+B&u=7"));
    // With no parameters the result is empty too, not the bare base address.
    EXPECT_EQ(buildConfigLink(QStringLiteral("store_credit_link"), {}), QString());
    // The base already has a query, so the parameters are joined with & instead of a second
    // question mark.
    ConfigConsts::set(QStringLiteral("store_credit_link"), QStringLiteral("https://k.invalid/gift?x=1"));
    EXPECT_EQ(buildConfigLink(QStringLiteral("store_credit_link"), parameters),
        QStringLiteral("https://k.invalid/gift?x=1&sc=A+B&u=7"));
    // Names are encoded as well as values; a raw & or = would split the pair differently when the
    // link is read.
    EXPECT_EQ(buildConfigLink(
                  QStringLiteral("store_credit_link"), { { QStringLiteral("a&b"), QStringLiteral("c=d") } }),
        QStringLiteral("https://k.invalid/gift?x=1&a%26b=c%3Dd"));

    // The code is required for a gift link, while the user id is optional: an empty one drops the
    // whole u parameter instead of leaving "u=" behind.
    EXPECT_EQ(buildStoreCreditLink(QString(), QStringLiteral("7")), QString());
    EXPECT_EQ(buildStoreCreditLink(QStringLiteral("C1"), QString()),
        QStringLiteral("https://k.invalid/gift?x=1&sc=C1"));
    ConfigConsts::set(QStringLiteral("referral_link"), QStringLiteral("https://k.invalid/r"));
    EXPECT_EQ(buildReferralLink(QStringLiteral("1024")), QStringLiteral("https://k.invalid/r?u=1024"));
    // A referral link needs its code, and a missing code and an empty one count the same.
    EXPECT_EQ(buildReferralLink(std::nullopt), QString());
    EXPECT_EQ(buildReferralLink(QString()), QString());
}

// Dots, slashes and the non-ASCII letter are dropped, not replaced, so "a/b" becomes "ab";
// underscores and hyphens stay. If nothing is left, as with "../..", the word "poster" takes the
// code's place.
TEST_F(PosterConfig, GiftFileNamesKeepOnlySafeCharacters)
{
    const QList<QPair<QString, QString>> rows {
        { QStringLiteral("ABC123"), QStringLiteral("korvinet_gift_ABC123.png") },
        { QString(), QStringLiteral("korvinet_gift_poster.png") },
        { QStringLiteral("../x"), QStringLiteral("korvinet_gift_x.png") },
        { QStringLiteral("a/b"), QStringLiteral("korvinet_gift_ab.png") },
        { QStringLiteral("ÄB"), QStringLiteral("korvinet_gift_B.png") },
        { QStringLiteral("../.."), QStringLiteral("korvinet_gift_poster.png") },
        { QStringLiteral("a_b-C"), QStringLiteral("korvinet_gift_a_b-C.png") },
    };
    for (const auto &[code, name] : rows)
        EXPECT_EQ(giftPosterFileName(code), name) << code.toStdString();
}

TEST_F(PosterConfig, GiftPosterCodeBoxQrRowAndStatusLabel)
{
    // The share message is translated so that the empty message expected of every gift poster
    // below means it was not used, rather than that it had no text.
    translate({ { QStringLiteral("gift_used_label"), QStringLiteral("Used!") },
        { QStringLiteral("share_poster_msg"), QStringLiteral("Join me") } });
    const LocaleModel &locale = LocaleModel::instance();
    struct Row
    {
        const char *name;
        // Filled by position: the code comes first, a ready-made link second, the state fifth and
        // the user id sixth. An unset link lets the builder look for one, while an empty link
        // counts as given and also blocks the fallback.
        GiftPosterData data;
        QList<QPair<const char *, const char *>> settings;
        std::optional<QString> code;
        std::optional<QString> qr;
        std::optional<QString> status;
        // Tells whether the poster lacks a link of its own, not whether the QR row is empty: in
        // the first row the fallback fills the QR link and this is still true.
        bool linkMissing;
    };
    const Row rows[] = {
        { "no code, no link, fallback set", {}, { { "store_credit_poster_link", "https://k.invalid/fb" } },
            std::nullopt, QStringLiteral("https://k.invalid/fb"), std::nullopt, true },
        { "no code, no link, no fallback", {}, {}, std::nullopt, std::nullopt, std::nullopt, true },
        { "code without a link setting", { QStringLiteral("C9"), {}, {}, {}, QStringLiteral("used"), {} }, {},
            QStringLiteral("C9"), std::nullopt, QStringLiteral("Used!"), true },
        { "code with the link",
            { QStringLiteral("C9"), {}, {}, {}, QStringLiteral("enable"), QStringLiteral("7") },
            { { "store_credit_link", "https://k.invalid/g" } }, QStringLiteral("C9"),
            QStringLiteral("https://k.invalid/g?sc=C9&u=7"), std::nullopt, false },
        { "a given link wins",
            { QStringLiteral("C9"), QStringLiteral("https://given.invalid"), {}, {}, {}, {} },
            { { "store_credit_link", "https://k.invalid/g" } }, QStringLiteral("C9"),
            QStringLiteral("https://given.invalid"), std::nullopt, false },
        { "a given empty link leaves no fallback", { QString(), QString(), {}, {}, {}, {} },
            { { "store_credit_poster_link", "https://k.invalid/fb" } }, std::nullopt, std::nullopt,
            std::nullopt, true },
        // The label's lookup has an empty default: an untranslated state shows nothing.
        { "an untranslated state shows no label",
            { QStringLiteral("C9"), {}, {}, {}, QStringLiteral("frozen"), {} }, {}, QStringLiteral("C9"),
            std::nullopt, std::nullopt, true },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ConfigConsts::resetForTests();
        for (const auto &[key, value] : row.settings)
            ConfigConsts::set(QLatin1String(key), QLatin1String(value));
        const PosterInputs inputs = giftCardPoster(row.data, locale);
        EXPECT_EQ(inputs.kind, kGiftPosterKind);
        EXPECT_EQ(inputs.code, row.code);
        EXPECT_EQ(inputs.qrLink, row.qr);
        EXPECT_EQ(inputs.statusLabel, row.status);
        EXPECT_EQ(inputs.linkMissing, row.linkMissing);
        EXPECT_EQ(inputs.message, QString()) << "a gift poster shows no default message";
    }
}

// The first call has no data, so the QR link comes from share_poster_link and the message from the
// translation. In the second call both link settings are present, and the link built from
// referral_link and the code wins, as the caller's message "mine" does over the default.
TEST_F(PosterConfig, ReferralPosterFallsBackToTheSharePosterLink)
{
    translate({ { QStringLiteral("share_poster_msg"), QStringLiteral("Join me") } });
    const LocaleModel &locale = LocaleModel::instance();
    ConfigConsts::set(QStringLiteral("share_poster_link"), QStringLiteral("https://k.invalid/invite"));
    PosterInputs inputs = referralPoster({}, locale);
    EXPECT_EQ(inputs.code, std::nullopt);
    EXPECT_EQ(inputs.qrLink, QStringLiteral("https://k.invalid/invite"));
    EXPECT_TRUE(inputs.linkMissing);
    EXPECT_EQ(inputs.message, QStringLiteral("Join me"));

    ConfigConsts::set(QStringLiteral("referral_link"), QStringLiteral("https://k.invalid/r"));
    inputs = referralPoster(
        { QStringLiteral("1024"), {}, QStringLiteral("mine"), QStringLiteral("Bo") }, locale);
    EXPECT_EQ(inputs.code, QStringLiteral("1024"));
    EXPECT_EQ(inputs.qrLink, QStringLiteral("https://k.invalid/r?u=1024"));
    EXPECT_FALSE(inputs.linkMissing);
    EXPECT_EQ(inputs.message, QStringLiteral("mine"));
    EXPECT_EQ(inputs.statusLabel, std::nullopt);
}

// Code labels try the poster settings' keys first and then plain label keys for the kind. For QR
// captions, true puts the two alt keys ahead of the normal pair, so a caption without alt text can
// still fall back to the normal one.
TEST_F(PosterConfig, LabelKeysPerKind)
{
    EXPECT_EQ(posterCodeLabelKeys(kGiftPosterKind),
        (QStringList { QStringLiteral("gift_poster_code_label"),
            QStringLiteral("store_credit_poster_code_label"), QStringLiteral("poster_code_label"),
            QStringLiteral("gift_code_label"), QStringLiteral("store_credit_code_label") }));
    EXPECT_EQ(posterCodeLabelKeys(kReferralPosterKind),
        (QStringList { QStringLiteral("share_poster_code_label"), QStringLiteral("poster_code_label"),
            QStringLiteral("share_code_label") }));
    EXPECT_EQ(posterQrCaptionKeys(kReferralPosterKind, true),
        (QStringList { QStringLiteral("share_poster_qr_alt_label"), QStringLiteral("poster_qr_alt_label"),
            QStringLiteral("share_poster_qr_label"), QStringLiteral("poster_qr_label") }));
    EXPECT_EQ(posterQrCaptionKeys(kReferralPosterKind, false),
        (QStringList { QStringLiteral("share_poster_qr_label"), QStringLiteral("poster_qr_label") }));
}
