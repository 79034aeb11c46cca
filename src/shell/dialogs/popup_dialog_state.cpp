/*
 * Holds the message dialog's texts and checkbox, and closes dialogs with their answer. The message
 * and the extra paragraphs are merged into one list when either is set. A tap on the row and the
 * box's own report meet in report(), while the closing methods meet in popDialogState(), which the
 * confirm-or-cancel dialog uses too. The functions at the end build ready-made states and leave
 * showing them to the caller.
 */
#include "shell/dialogs/popup_dialog_state.h"

#include "core/app_values.h"
#include "core/helpers.h"
#include "platform/router_entry.h"
#include "shell/dialogs/shared_texts.h"
#include "shell/theme/app_theme.h"
#include "shell/theme/brand_theme.h"
#include "shell/theme/brand_theme_changes.h"

PopupDialogState::PopupDialogState(QObject *parent)
    : QObject(parent)
{
    // The title may be drawn in the brand's colour, so a theme change must make bindings read it
    // again.
    connect(&BrandThemeChanges::instance(), &BrandThemeChanges::changed, this, &PopupDialogState::changed);
}

QColor PopupDialogState::shownTitleColor() const
{
    const QColor given = titleColor();
    // An unset colour reads as transparent, so alpha 0 means "not given"; a fully transparent
    // colour set on purpose falls back to the brand as well.
    return given.alpha() > 0 ? given : BrandTheme::themeData(*currentTheme()).primary;
}

void PopupDialogState::setMessage(const QString &message)
{
    m_message = message;
    // Rebuilt before the signal, so bindings that react to it already read the new list.
    rebuildParagraphs();
    Q_EMIT changed();
}

void PopupDialogState::setExtraParagraphs(const QStringList &paragraphs)
{
    m_extra = paragraphs;
    rebuildParagraphs();
    Q_EMIT changed();
}

// The view reads the list several times per change; build it once.
void PopupDialogState::rebuildParagraphs()
{
    QStringList texts;
    if (!m_message.isEmpty())
        texts << m_message;
    texts << m_extra;
    m_paragraphs.clear();
    for (const QString &text : std::as_const(texts))
        m_paragraphs << QVariantMap { { QStringLiteral("text"), text },
            { QStringLiteral("html"), looksLikeHtml(text) } };
}

QColor PopupDialogState::scrimColor() const
{
    // The value is ARGB: black with alpha 0xA6, 166 of 255, or about 65 percent opaque.
    return m_headerIsProgress ? QColor::fromRgba(0xA6000000) : QColor(Qt::transparent);
}

QString PopupDialogState::dismissLabel() const
{
    return m_dismissLabel.isEmpty() ? sharedText(QStringLiteral("popup_dismiss")) : m_dismissLabel;
}

void PopupDialogState::setCheckboxValue(const QVariant &value)
{
    m_checkboxValue = value;
    Q_EMIT checkboxChanged();
}

bool PopupDialogState::hasCheckbox() const
{
    // A label alone shows no row; it also takes a starting value and a receiver. False counts as a
    // value, an unset QVariant does not.
    const bool callback = m_checkboxCallback.isCallable() || bool(m_checkboxHandler);
    return !m_checkboxLabel.isEmpty() && m_checkboxValue.isValid() && callback;
}

bool PopupDialogState::isTablet() const
{
    return AppValues::deviceContext().isTablet.value_or(false);
}

void PopupDialogState::setCheckboxHandler(std::function<void(bool)> handler)
{
    m_checkboxHandler = std::move(handler);
    Q_EMIT checkboxChanged();
}

void PopupDialogState::setCheckboxCallback(const QJSValue &callback)
{
    m_checkboxCallback = callback;
    Q_EMIT checkboxChanged();
}

void PopupDialogState::toggleCheckbox()
{
    report(!m_checkboxValue.toBool());
}

void PopupDialogState::checkboxReported(const QVariant &value)
{
    // Undefined or null from QML must not be taken for false.
    if (!value.isValid() || value.isNull())
        return;
    report(value.toBool());
}

void PopupDialogState::report(bool value)
{
    // Stored before the receivers run, so one that reads checkboxValue sees the new value.
    m_checkboxValue = value;
    Q_EMIT checkboxChanged();
    if (m_checkboxHandler)
        m_checkboxHandler(value);
    if (m_checkboxCallback.isCallable())
        m_checkboxCallback.call({ QJSValue(value) });
}

void PopupDialogState::dismiss()
{
    pop(true);
}

void PopupDialogState::closeWithoutValue()
{
    pop(QVariant());
}

void PopupDialogState::pop(const QVariant &result)
{
    popDialogState(this, result);
}

void popDialogState(QObject *state, const QVariant &result)
{
    // A state on a route closes through its entry. Otherwise the signal is invoked by name, which
    // lets one function serve unrelated state classes that each declare popRequested.
    if (auto *entry = RouterEntry::forState(state)) {
        entry->close(result);
        return;
    }
    QMetaObject::invokeMethod(state, "popRequested", Q_ARG(QVariant, result));
}

PopupDialogState *errorDialog(const QString &title)
{
    // Created without a parent, so the caller has to hand it to a host or delete it.
    auto *state = new PopupDialogState;
    state->setHeaderView(QStringLiteral("ErrorImage"));
    state->setTitleColor(AppTheme::failureRed());
    state->setTitle(title);
    return state;
}

PopupDialogState *repairNetworkResultDialog(bool success)
{
    auto *state = new PopupDialogState;
    if (success) {
        state->setHeaderView(QStringLiteral("SuccessDialogIcon"));
        state->setTitle(sharedText(QStringLiteral("repair_network_success_title")));
        state->setMessage(sharedText(QStringLiteral("repair_network_succes_desc")));
    } else {
        state->setHeaderView(QStringLiteral("WarningDialogIcon"));
        state->setTitleColor(QColor::fromRgba(0xFFFBC02D));
        state->setTitle(sharedText(QStringLiteral("repair_network_fail_title")));
        state->setMessage(sharedText(QStringLiteral("repair_network_fail_msg")));
    }
    return state;
}
