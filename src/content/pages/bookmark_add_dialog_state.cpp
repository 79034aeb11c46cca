/*
 * Holds the two fields of the add dialog and closes it with a map or with no value.
 */
#include "content/pages/bookmark_add_dialog_state.h"

#include "core/locale_model.h"
#include "shell/dialogs/popup_dialog_state.h"

#include <QVariantMap>

void BookmarkAddDialogState::setName(const QString &name)
{
    const QString trimmed = name.trimmed();
    // Compared after trimming, so typing a trailing space emits nothing.
    if (trimmed == m_name)
        return;
    m_name = trimmed;
    Q_EMIT changed();
}

void BookmarkAddDialogState::setUrl(const QString &url)
{
    const QString trimmed = url.trimmed();
    if (trimmed == m_url)
        return;
    m_url = trimmed;
    Q_EMIT changed();
}

void BookmarkAddDialogState::confirm()
{
    // Without a URL the dialog stays open.
    if (m_url.isEmpty())
        return;
    popDialogState(
        this, QVariantMap { { QStringLiteral("title"), m_name }, { QStringLiteral("link"), m_url } });
}

void BookmarkAddDialogState::cancel()
{
    // An invalid value is not a map, which the bookmarks page takes as no bookmark.
    popDialogState(this, QVariant());
}

QString BookmarkAddDialogState::text(const QString &key) const
{
    return LocaleModel::instance().translate(key);
}
