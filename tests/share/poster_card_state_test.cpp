/*
 * Checks what a PosterCardState derives from its inputs, the current brand and the poster
 * settings. The second test gives the card its inputs once, then changes brand and settings, so
 * the getters must follow those changes without another setInputs call. Brand and settings are
 * process-wide; that test ends on korvinet with the settings cleared.
 */
#include "api/config_consts.h"
#include "core/app_values.h"
#include "share/pages/poster_card_state.h"
#include "shell/theme/brand_theme.h"

#include <gtest/gtest.h>

TEST(PosterCardStateTest, GapsStandInForAMissingCodeBoxOrQrRow)
{
    PosterCardState card;
    PosterInputs inputs;
    inputs.kind = QStringLiteral("share");
    card.setInputs(inputs);
    EXPECT_EQ(card.codeGap(), 80);
    EXPECT_EQ(card.qrGap(), 92);
    EXPECT_EQ(card.signature(), QString()) << "no sender, no signature line";
    inputs.code = QStringLiteral("1024");
    inputs.qrLink = QStringLiteral("https://k.invalid/r?u=1024");
    inputs.senderName = QStringLiteral("Bo");
    card.setInputs(inputs);
    EXPECT_EQ(card.codeGap(), 0);
    EXPECT_EQ(card.qrGap(), 0);
    EXPECT_EQ(card.signature(), QStringLiteral("— Bo"));
}

TEST(PosterCardStateTest, BrandColoursAndPictures)
{
    ConfigConsts::resetForTests();
    PosterCardState card;
    card.setInputs(PosterInputs { QStringLiteral("store_credit") });
    for (const auto &[brand, accent, fill] : { std::tuple { "korvinet", 0xFF0EBA6Cu, 0xFF313F53u },
             std::tuple { "tesmo", 0xFFF8B500u, 0xFF122439u } }) {
        AppValues::setAppId(QLatin1String(brand));
        // Has to follow setAppId, so that the colours read below belong to the new brand.
        resetBrandTheme();
        EXPECT_EQ(card.accentColor().rgba(), accent) << brand;
        EXPECT_EQ(card.cardFill().rgba(), fill) << brand;
        EXPECT_EQ(card.subtitleColor().alpha(), 0xB3);
        EXPECT_TRUE(card.defaultBackground().toString().endsWith(
            QStringLiteral("/") + QLatin1String(brand) + QStringLiteral("/poster_background.jpg")))
            << card.defaultBackground().toString().toStdString();
    }
    AppValues::setAppId(QStringLiteral("korvinet"));
    resetBrandTheme();
    EXPECT_TRUE(card.background().isEmpty());
    // The address becomes one image-provider id, so its colons and slashes are percent-encoded.
    ConfigConsts::set(QStringLiteral("poster_bg_url"), QStringLiteral("https://k.invalid/bg.png"));
    EXPECT_EQ(
        card.background().toString(), QStringLiteral("image://netimage/https%3A%2F%2Fk.invalid%2Fbg.png"));
    // An empty setting ends the search and shows the default picture.
    ConfigConsts::set(QStringLiteral("gift_poster_bg_url"), QString());
    EXPECT_TRUE(card.background().isEmpty());
    // Decimal ARGB: 4294901760 is 0xFFFF0000, opaque red.
    ConfigConsts::set(QStringLiteral("poster_text_color"), QStringLiteral("4294901760"));
    EXPECT_EQ(card.textColor().rgba(), 0xFFFF0000u);
    ConfigConsts::resetForTests();
}
