#include "shell/theme/pending_asset_path.h"

#include "shell/theme/themed_assets.h"

#include <QTimer>

PendingAssetPath::PendingAssetPath(QObject *parent)
    : QObject(parent)
{ }

void PendingAssetPath::setPathTemplate(const QString &value)
{
    if (value == m_template)
        return;
    m_template = value;
    Q_EMIT inputsChanged();
    restart();
}

void PendingAssetPath::setSource(const QString &value)
{
    if (value == m_source)
        return;
    m_source = value;
    Q_EMIT inputsChanged();
    restart();
}

void PendingAssetPath::setLang(const QString &value)
{
    if (value == m_lang)
        return;
    m_lang = value;
    Q_EMIT inputsChanged();
    restart();
}

void PendingAssetPath::setTheme(const QString &value)
{
    if (value == m_theme)
        return;
    m_theme = value;
    Q_EMIT inputsChanged();
    restart();
}

void PendingAssetPath::setFallbackToIcon(bool value)
{
    if (value == m_fallbackToIcon)
        return;
    m_fallbackToIcon = value;
    Q_EMIT inputsChanged();
    restart();
}

QUrl PendingAssetPath::url() const
{
    return m_path.isEmpty() ? QUrl() : QUrl(QStringLiteral("qrc:/") + m_path);
}

void PendingAssetPath::componentComplete()
{
    m_complete = true;
    restart();
}

void PendingAssetPath::restart()
{
    if (!m_complete)
        return;
    if (!m_pending || !m_path.isEmpty()) {
        m_pending = true;
        m_path.clear();
        Q_EMIT resultChanged();
    }
    if (m_scheduled)
        return;
    // Answer on the next turn of the loop, like any other pending value.
    m_scheduled = true;
    QTimer::singleShot(0, this, &PendingAssetPath::resolve);
}

void PendingAssetPath::resolve()
{
    m_scheduled = false;
    std::optional<QString> found;
    if (!m_template.isEmpty())
        found = resolveThemedAssetNow(m_template, { m_source, m_lang, m_theme });
    if (!found && m_fallbackToIcon)
        found = kDefaultAssetImage;
    m_pending = false;
    m_path = found.value_or(QString());
    Q_EMIT resultChanged();
}
