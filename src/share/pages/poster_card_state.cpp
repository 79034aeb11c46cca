/*
 * Works out what a poster card shows from its inputs, the poster settings, the theme and the
 * language. The getters here compute their values on each call, so new inputs or a new language
 * need only changed() to make the view read them again. The default logo is different: the
 * constructor starts a lookup of its path, and the result is stored when it arrives.
 */
#include "share/pages/poster_card_state.h"

#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "share/poster_config.h"
#include "shell/theme/brand_theme.h"
#include "shell/theme/themed_assets.h"

#include <QFile>
#include <QPointer>

namespace {
// Selects between the two looks: accent colour, card fill and the folder of the default
// background.
bool tesmo()
{
    return currentTheme()->isSibling();
}

QUrl resourceUrl(const QString &path)
{
    return QUrl(QStringLiteral("qrc:/") + path);
}
} // namespace

PosterCardState::PosterCardState(QObject *parent)
    : QObject(parent)
{
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &PosterCardState::changed);
    spawnGuarded(resolveLogo());
}

QCoro::Task<> PosterCardState::resolveLogo()
{
    // The card may be deleted while the path is looked up, so the guard is tested after the await,
    // before a member is touched.
    const ResumeGuard self(this);
    QCoro::Task<QString> resolving
        = loadThemedAssetPath(QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png"));
    const QString path = co_await std::move(resolving);
    if (!self)
        co_return;
    self->m_defaultLogo = resourceUrl(path);
    Q_EMIT self->changed();
}

void PosterCardState::setInputs(const PosterInputs &inputs)
{
    m_inputs = inputs;
    Q_EMIT changed();
}

QString PosterCardState::signature() const
{
    // An empty sender gives an empty string, so no lone dash is drawn.
    return m_inputs.senderName.isEmpty() ? QString() : QStringLiteral("— ") + m_inputs.senderName;
}

QString PosterCardState::codeLabel() const
{
    return LocaleModel::instance().translateFirst(posterCodeLabelKeys(m_inputs.kind));
}

QString PosterCardState::qrCaption() const
{
    return LocaleModel::instance().translateFirst(posterQrCaptionKeys(m_inputs.kind, m_inputs.linkMissing));
}

QColor PosterCardState::accentColor() const
{
    // The bytes are alpha, red, green and blue: 0xFFF8B500 is opaque, with red 0xF8, green 0xB5
    // and blue 0x00.
    return QColor::fromRgba(tesmo() ? 0xFFF8B500 : 0xFF0EBA6C);
}

QColor PosterCardState::cardFill() const
{
    return QColor::fromRgba(tesmo() ? 0xFF122439 : 0xFF313F53);
}

QColor PosterCardState::textColor() const
{
    return posterConfigColor(m_inputs.kind, QStringLiteral("text_color"), QColor::fromRgba(0xFFFFFFFF));
}

QColor PosterCardState::textShadowColor() const
{
    return posterConfigColor(
        m_inputs.kind, QStringLiteral("text_shadow_color"), QColor::fromRgba(0xFF000000));
}

QColor PosterCardState::subtitleColor() const
{
    QColor fallback = accentColor();
    // 0xB3 is 179 of 255, about 70 percent opaque. It applies to the fallback colour only.
    fallback.setAlpha(0xB3);
    return posterConfigColor(m_inputs.kind, QStringLiteral("subtitle_color"), fallback);
}

QColor PosterCardState::subtitleShadowColor() const
{
    return posterConfigColor(
        m_inputs.kind, QStringLiteral("subtitle_shadow_color"), QColor::fromRgba(0xFF000000));
}

QUrl PosterCardState::networkImage(const QString &address)
{
    // Encoding the separators keeps the whole address together as one image id: "a/b?c" becomes
    // "a%2Fb%3Fc".
    return QUrl(QStringLiteral("image://netimage/") + QString::fromLatin1(QUrl::toPercentEncoding(address)));
}

QUrl PosterCardState::background() const
{
    // A missing setting and an empty one are treated alike: both give an empty URL.
    const std::optional<QString> address = posterConfigValue(m_inputs.kind, QStringLiteral("bg_url"));
    return address && !address->isEmpty() ? networkImage(*address) : QUrl();
}

QUrl PosterCardState::defaultBackground() const
{
    const QString path = QStringLiteral("assets/images/themes/")
        + (tesmo() ? QStringLiteral("tesmo") : QStringLiteral("korvinet"))
        + QStringLiteral("/poster_background.jpg");
    // QFile needs the ":/" form of a resource path and QML the "qrc:/" form, so the same path is
    // tested in one and returned in the other.
    return QFile::exists(QStringLiteral(":/") + path) ? resourceUrl(path) : QUrl();
}

QUrl PosterCardState::logo() const
{
    const std::optional<QString> address = posterConfigValue(m_inputs.kind, QStringLiteral("logo_url"));
    return address && !address->isEmpty() ? networkImage(*address) : QUrl();
}
