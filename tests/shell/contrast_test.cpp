#include "core/app_values.h"
#include "shell/dialogs/popup_dialog_state.h"
#include "shell/page/loading_overlay_view_state.h"
#include "shell/page/submit_button_state.h"
#include "shell/theme/brand_theme.h"
#include "shell/theme/button_style.h"
#include "shell/theme/contrast.h"
#include "tests/shell/dialog_fixture.h"

#include <QImage>

#include <cmath>

#include <gtest/gtest.h>

namespace {

void useBrand(const char *appId)
{
    AppValues::setAppId(QString::fromLatin1(appId));
    resetBrandTheme();
}

void resetBrand()
{
    AppValues::resetForTests();
    resetBrandTheme();
}

TEST(Contrast, RatiosAndPaintingOver)
{
    struct Row
    {
        QRgb a, b;
        qreal ratio;
    };
    const Row rows[] = {
        { 0xFFFFFFFF, 0xFF000000, 21 },
        { 0xFF000000, 0xFFFFFFFF, 21 },
        { 0xFF777777, 0xFF777777, 1 },
        { 0xFFFFFFFF, 0xFF777777, 4.48 },
        // The sibling brand's white ring on amber: hard to see.
        { 0xFFFFFFFF, 0xFFF8B500, 1.81 },
        { 0xFF000000, 0xFFF8B500, 11.6 },
        { 0xFFFFFFFF, 0xFF0EBA6C, 2.54 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.ratio);
        EXPECT_NEAR(contrastRatio(QColor::fromRgba(row.a), QColor::fromRgba(row.b)), row.ratio, 0.02);
    }
    EXPECT_EQ(composite(QColor::fromRgba(0x80000000), Qt::white).red(), 127);
    EXPECT_EQ(composite(QColor::fromRgba(0xFF123456), Qt::white).rgba(), 0xFF123456u);
    EXPECT_EQ(composite(QColor(Qt::transparent), QColor::fromRgba(0xFF123456)).rgba(), 0xFF123456u);
}

// The submit button's thin ring must stand out from its fill in every
// brand and state: by itself, or inside its dark edge, which must itself
// stand out from the fill.
TEST(Contrast, SubmitRingStandsOutFromItsFill)
{
    for (const char *brand : { "korvinet", "tesmo" }) {
        for (bool focused : { false, true }) {
            SCOPED_TRACE(std::string(brand) + (focused ? " focused" : ""));
            useBrand(brand);
            SubmitButtonState state;
            state.setFocused(focused);
            const QColor ring = state.spinnerColor(), fill = state.fillColor();
            const QColor halo = state.spinnerHaloColor();
            EXPECT_EQ(state.spinnerStrokeWidth(), 1);
            if (contrastRatio(ring, fill) >= SubmitButtonState::ringContrast) {
                EXPECT_EQ(halo.alpha(), 0);
                continue;
            }
            ASSERT_GT(halo.alpha(), 0) << "a ring of " << contrastRatio(ring, fill) << ":1 needs an edge";
            EXPECT_GT(state.spinnerHaloWidth(), 0);
            const QColor edge = composite(halo, fill);
            EXPECT_GE(contrastRatio(edge, fill), SubmitButtonState::ringContrast);
            EXPECT_GE(contrastRatio(ring, edge), SubmitButtonState::ringContrast);
        }
    }
    resetBrand();
}

// The busy overlay's white message lies over whatever the page shows under
// the dialog barrier: its scrim keeps the message clear and quiets the
// page's labels behind it.
TEST(Contrast, OverlayMessageStandsClearOfThePageBehind)
{
    const QColor barrier = QColor::fromRgba(0x8A000000); // the dialog layer's
    LoadingOverlayViewState overlay;
    const QColor scrim = overlay.scrimColor();
    // Fills and labels a page may show: both brands' page, buttons and texts.
    const QRgb behind[] = { 0xFFFFFFFF, 0xFFF2F2F7, 0xFFF8B500, 0xFF0EBA6C, 0xFFF76525, 0xFFEB363A,
        0xFF313F53, 0xFF122439, 0xFF000000 };
    QList<QColor> seen;
    for (QRgb colour : behind) {
        SCOPED_TRACE(QColor::fromRgba(colour).name().toStdString());
        const QColor shown = composite(scrim, composite(barrier, QColor::fromRgba(colour)));
        EXPECT_GE(contrastRatio(Qt::white, shown), 7) << "the message over the page";
        seen << shown;
    }
    qreal loudest = 1;
    for (const QColor &a : seen)
        for (const QColor &b : seen)
            loudest = std::max(loudest, contrastRatio(a, b));
    EXPECT_LE(loudest, 1.6) << "the page's own labels behind the message";

    PopupDialogState plain;
    EXPECT_EQ(plain.scrimColor().alpha(), 0) << "a white dialog needs none";
}

using ContrastViews = DialogFixture;

TEST_F(ContrastViews, TheOverlayDrawsItsScrimAndTheSubmitRingItsEdge)
{
    QObject *overlay
        = harness.createFromText("import QtQuick\nimport Korvinet\nLoadingOverlayView { "
                                 "dialogState: LoadingOverlayViewState { message: \"Wait\" } }\n");
    QObject *popup = harness.createFromText(
        "import QtQuick\nimport Korvinet\nPopupDialog { dialogState: PopupDialogState { title: \"T\" } }\n");
    ASSERT_TRUE(overlay && popup);
    QQuickItem *scrim = find(qobject_cast<QQuickItem *>(overlay), QStringLiteral("popupScrim"));
    ASSERT_TRUE(scrim);
    EXPECT_EQ(scrim->property("color").value<QColor>(), LoadingOverlayViewState().scrimColor());
    EXPECT_FALSE(find(qobject_cast<QQuickItem *>(popup), QStringLiteral("popupScrim")));

    for (const char *brand : { "korvinet", "tesmo" }) {
        SCOPED_TRACE(brand);
        useBrand(brand);
        QObject *button = harness.createFromText(
            "import QtQuick\nimport Korvinet\nSubmitButton { label: \"Go\"; progress: 1 }\n");
        QQuickItem *spinner = find(qobject_cast<QQuickItem *>(button), QStringLiteral("submitSpinner"));
        ASSERT_TRUE(spinner);
        SubmitButtonState expected;
        EXPECT_EQ(spinner->property("haloColor").value<QColor>(), expected.spinnerHaloColor());
        EXPECT_GT(spinner->property("haloColor").value<QColor>().alpha(), 0);
        EXPECT_EQ(spinner->property("strokeWidth").toReal(), 1.0);
    }
    resetBrand();
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

// A disabled button differs from an enabled one by more than its grey
// hairline: its fill and its label fade. Seen on the drawn pixels, in both
// brands and for both kinds of button.
TEST_F(ContrastViews, ADisabledButtonFadesBeyondItsHairline)
{
    for (const char *brand : { "korvinet", "tesmo" }) {
        for (const char *kind : { "primary", "alert" }) {
            SCOPED_TRACE(std::string(brand) + " " + kind);
            useBrand(brand);
            auto *row = qobject_cast<QQuickItem *>(harness.createFromText(
                QByteArray(
                    "import QtQuick\nimport Korvinet\nRectangle { color: AppTheme.backgroundColor; width: "
                    "420; height: 140\n AppButton { y: 10; width: 400; text: \"Go\"; kind: \"")
                + kind + "\" }\n AppButton { y: 80; width: 400; text: \"Go\"; enabled: false; kind: \"" + kind
                + "\" } }\n"));
            ASSERT_TRUE(row);
            QmlHarness::settle(30);
            const QImage shot = harness.window()->grabWindow();
            ASSERT_FALSE(shot.isNull());
            // Inside the fill, away from the label and the side.
            const QColor enabled = shot.pixelColor(40, 35), disabled = shot.pixelColor(40, 105);
            // A faded fill may keep its lightness (pale amber); count the
            // distance of the colours, not only their contrast.
            const int dr = enabled.red() - disabled.red(), dg = enabled.green() - disabled.green(),
                      db = enabled.blue() - disabled.blue();
            EXPECT_GE(std::sqrt(double(dr * dr + dg * dg + db * db)), 60)
                << enabled.name().toStdString() << " vs " << disabled.name().toStdString();
            row->setVisible(false);
        }
    }
    for (bool focused : { false, true }) {
        const ResolvedButtonStyle on = primaryButtonStyle(*currentTheme()).resolve(focused, false);
        const ResolvedButtonStyle off = primaryButtonStyle(*currentTheme()).resolve(focused, true);
        EXPECT_EQ(on.contentOpacity, 1);
        EXPECT_EQ(off.contentOpacity, focused ? 1 : ButtonStyle::disabledOpacity);
    }
    resetBrand();
    EXPECT_TRUE(guard.warnings().isEmpty()) << guard.report().toStdString();
}

} // namespace
