/*
 * Checks the submit button's state object without any QML: inputs such as progress, shown width,
 * focus and label colour go in through setters, and the derived width, label visibility and
 * colours are read back. Colours also depend on the current brand, which is process-wide, so the
 * fixture switches it by app id and puts it back after each test.
 */
#include "core/app_values.h"
#include "shell/page/submit_button_state.h"
#include "shell/theme/brand_theme.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class SubmitButtonRules : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The app id goes back first because the theme reset picks the brand from it; in the other
        // order the last brand used would leak into the next test.
        AppValues::resetForTests();
        resetBrandTheme();
    }
    static void useBrand(const char *appId)
    {
        AppValues::setAppId(QString::fromLatin1(appId));
        resetBrandTheme();
    }
};

TEST_F(SubmitButtonRules, WidthFollowsTheFirstPartOfTheProgress)
{
    // The width shrinks linearly from 400 to 50 while progress goes from 0 to 0.15, then stays
    // there: 0.03 is a fifth of the way, so 400 - 70 = 330. Negative progress counts as 0.
    const struct
    {
        qreal progress;
        qreal width;
    } steps[] = { { -0.1, 400 }, { 0, 400 }, { 0.03, 330 }, { 0.075, 225 }, { 0.15 * 325 / 350, 75 },
        { 0.15, 50 }, { 0.5, 50 }, { 1, 50 } };
    SubmitButtonState state;
    for (const auto &s : steps) {
        SCOPED_TRACE(s.progress);
        state.setProgress(s.progress);
        EXPECT_NEAR(state.animatedWidth(), s.width, 1e-9);
    }
}

TEST_F(SubmitButtonRules, TheRingReplacesTheLabelAt75OrLess)
{
    // The limit itself belongs to the ring: 75.01 still shows the label, 75 does not.
    const struct
    {
        qreal width;
        bool label;
    } widths[]
        = { { 400, true }, { 225, true }, { 75.01, true }, { 75, false }, { 50, false }, { 0, false } };
    SubmitButtonState state;
    for (const auto &w : widths) {
        SCOPED_TRACE(w.width);
        state.setShownWidth(w.width);
        EXPECT_EQ(state.showsLabel(), w.label);
    }
}

TEST_F(SubmitButtonRules, ColoursPerBrandFocusAndLabelColour)
{
    struct Row
    {
        const char *brand;
        bool focused;
        QRgb labelColor; // 0: none given
        QRgb fill;
        qreal borderWidth;
        QRgb border;
        QRgb text;
        QRgb spinner;
    };
    // Focus wins over a given label colour: the text turns black on white even with 0xFF123456
    // set. Unfocused, the second brand has no border width but still reports its accent as border
    // colour.
    const Row rows[] = {
        { "korvinet", false, 0, 0xFF0EBA6C, 1, 0xFF0EBA6C, 0xFFFFFFFF, 0xFFFFFFFF },
        { "korvinet", true, 0, 0xFFFFFFFF, 1.7, 0xFF0EBA6C, 0xFF000000, 0xFF0EBA6C },
        { "korvinet", false, 0xFF123456, 0xFF0EBA6C, 1, 0xFF0EBA6C, 0xFF123456, 0xFFFFFFFF },
        { "korvinet", true, 0xFF123456, 0xFFFFFFFF, 1.7, 0xFF0EBA6C, 0xFF000000, 0xFF0EBA6C },
        { "tesmo", false, 0, 0xFFF8B500, 0, 0xFFF8B500, 0xFF000000, 0xFFFFFFFF },
        { "tesmo", true, 0, 0xFFFFFFFF, 1.7, 0xFFF8B500, 0xFF000000, 0xFFF8B500 },
        { "tesmo", false, 0xFF123456, 0xFFF8B500, 0, 0xFFF8B500, 0xFF123456, 0xFFFFFFFF },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(
            std::string(row.brand) + (row.focused ? " focused" : "") + (row.labelColor ? " label" : ""));
        useBrand(row.brand);
        SubmitButtonState state;
        state.setFocused(row.focused);
        state.setLabelColor(row.labelColor ? QColor::fromRgba(row.labelColor) : QColor(Qt::transparent));
        EXPECT_EQ(state.fillColor().rgba(), row.fill);
        EXPECT_EQ(state.borderWidth(), row.borderWidth);
        EXPECT_EQ(state.borderColor().rgba(), row.border);
        EXPECT_EQ(state.textColor().rgba(), row.text);
        EXPECT_EQ(state.spinnerColor().rgba(), row.spinner);
        EXPECT_EQ(state.spinnerStrokeWidth(), 1);
        EXPECT_EQ(state.tintOpacity(), 0);
        state.setHovered(true);
        EXPECT_DOUBLE_EQ(state.tintOpacity(), 0.1);
    }
}

TEST_F(SubmitButtonRules, LookFollowsABrandSwitch)
{
    useBrand("korvinet");
    SubmitButtonState state;
    // The spy starts after the first brand is set, so the single signal counted belongs to the
    // switch made while the state object is alive.
    QSignalSpy looks(&state, &SubmitButtonState::lookChanged);
    EXPECT_EQ(state.brandColor().rgba(), 0xFF0EBA6Cu);
    useBrand("tesmo");
    EXPECT_EQ(looks.count(), 1);
    EXPECT_EQ(state.brandColor().rgba(), 0xFFF8B500u);
    EXPECT_EQ(state.borderWidth(), 0);
}

} // namespace
