/*
 * Holds the text of a search field and starts openUrlOrSearch() on it in a guarded task, without
 * waiting for the result or clearing the field.
 */
#include "content/pages/web_search_bar_state.h"

#include "content/web_search.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"

void WebSearchBarState::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT changed();
}

QString WebSearchBarState::hint() const
{
    return webSearchHint();
}

void WebSearchBarState::submit(const QString &text)
{
    spawnGuarded(openUrlOrSearch(text));
}

void WebSearchBarState::openCurrent()
{
    submit(m_text);
}
