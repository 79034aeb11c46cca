/*
 * Keeps the suggestions and the highlight in step with the typed text: a new text recomputes the
 * options and puts the highlight on the first, or on -1 with none.
 */
#include "account/pages/email_autocomplete_state.h"

#include "account/account_input.h"

EmailAutocompleteState::EmailAutocompleteState(QObject *parent)
    : QObject(parent)
    , m_domains(emailSuggestionDomains())
{ }

void EmailAutocompleteState::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_options = emailSuggestionOptions(m_text, m_domains);
    m_highlighted = m_options.isEmpty() ? -1 : 0;
    Q_EMIT changed();
}

void EmailAutocompleteState::setHighlighted(int index)
{
    if (index < -1 || index >= m_options.size() || index == m_highlighted)
        return;
    m_highlighted = index;
    Q_EMIT changed();
}

void EmailAutocompleteState::moveHighlight(int step)
{
    if (m_options.isEmpty())
        return;
    const int count = int(m_options.size());
    // C++ keeps the sign in %, so count is added before the second %: with three options, row 0
    // and step -1 give -1, then 2.
    setHighlighted(((m_highlighted < 0 ? 0 : m_highlighted + step) % count + count) % count);
}

QString EmailAutocompleteState::withOption(const QString &option) const
{
    const qsizetype at = m_text.indexOf(QLatin1Char('@'));
    // The "@" is cut off too, so the option must bring its own.
    return (at < 0 ? m_text : m_text.left(at)) + option;
}

bool EmailAutocompleteState::acceptHighlighted()
{
    if (m_highlighted < 0 || m_highlighted >= m_options.size())
        return false;
    setText(withOption(m_options.at(m_highlighted)));
    return true;
}
