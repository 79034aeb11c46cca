/*
 * Runs the two panels beside a poster: one edits the texts printed on it, the other saves, shares,
 * copies or mails it. The panels reach the page through callbacks given at construction; the
 * actions panel also reads the current signature and message through them when a mail goes out.
 * Each change of the address resets the highlight, and suggestions are worked out afresh from the
 * text after the "@". Sending is a coroutine with m_sending as its lock, released on success, on
 * error, and when the session turns out to be signed out.
 */
#include "share/pages/poster_panels_state.h"

#include "account/account_input.h"
#include "account/user_model.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "platform/traced_exception.h"
#include "share/pages/poster_notice.h"
#include "share/poster_config.h"
#include "share/poster_image_export.h"
#include "share/poster_requests.h"
#include "shell/controls/clipboard_notice.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"

#include <QQuickItem>

namespace {
// The fallback goes on as given. Titles and labels pass nullopt, while subtitles, notes and
// placeholders pass an empty string so that a missing one stays blank.
QString posterText(const QString &kind, const QString &setting, const std::optional<QString> &fallback)
{
    return LocaleModel::instance().translateFirst(posterConfigKeys(kind, setting), fallback);
}
} // namespace

PersonalizePanelState::PersonalizePanelState(QString kind, Callbacks callbacks, QObject *parent)
    : QObject(parent)
    , m_kind(std::move(kind))
    , m_callbacks(std::move(callbacks))
{
    // texts() looks everything up on each read, so a language change needs only the signal.
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &PersonalizePanelState::labelsChanged);
}

// There is no check for an equal text: setting the same signature again still signals and calls
// onChanged. The text is stored first, so a page that reads signature() inside the callback gets
// the new one.
void PersonalizePanelState::editSignature(const QString &text)
{
    m_signature = text;
    Q_EMIT textsChanged();
    // Calling an empty std::function throws, so each optional callback is tested first.
    if (m_callbacks.onChanged)
        m_callbacks.onChanged();
}

void PersonalizePanelState::editMessage(const QString &text)
{
    m_message = text;
    Q_EMIT textsChanged();
    if (m_callbacks.onChanged)
        m_callbacks.onChanged();
}

// Both texts are stored before the single signal, so a binding never sees the new signature beside
// the old message.
void PersonalizePanelState::setTexts(const QString &signature, const QString &message)
{
    m_signature = signature;
    m_message = message;
    Q_EMIT textsChanged();
}

void PersonalizePanelState::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    Q_EMIT expandedChanged();
}

void PersonalizePanelState::setSaveEnabled(bool enabled)
{
    if (m_saveEnabled == enabled)
        return;
    m_saveEnabled = enabled;
    Q_EMIT saveEnabledChanged();
}

QVariantMap PersonalizePanelState::texts() const
{
    return {
        { QStringLiteral("title"), posterText(m_kind, QStringLiteral("personalize_title"), std::nullopt) },
        { QStringLiteral("subtitle"), posterText(m_kind, QStringLiteral("personalize_subtitle"), QString()) },
        { QStringLiteral("signatureLabel"),
            posterText(m_kind, QStringLiteral("signature_label"), std::nullopt) },
        { QStringLiteral("signatureNote"), posterText(m_kind, QStringLiteral("signature_note"), QString()) },
        { QStringLiteral("signaturePlaceholder"),
            posterText(m_kind, QStringLiteral("placeholder_signature"), QString()) },
        { QStringLiteral("messageLabel"), posterText(m_kind, QStringLiteral("msg_label"), std::nullopt) },
        { QStringLiteral("messageNote"), posterText(m_kind, QStringLiteral("msg_note"), QString()) },
        { QStringLiteral("messagePlaceholder"),
            posterText(m_kind, QStringLiteral("placeholder_msg"), QString()) },
        { QStringLiteral("save"), translated(QStringLiteral("save")) },
        { QStringLiteral("reset"), translated(QStringLiteral("reset")) },
    };
}

void PersonalizePanelState::reset()
{
    if (m_callbacks.onReset)
        m_callbacks.onReset();
}

// The flag is checked here as well as exposed to the view, so a direct call cannot save while
// saving is off. It starts false: the page has to enable it first.
void PersonalizePanelState::save()
{
    if (m_callbacks.onSave && m_saveEnabled)
        m_callbacks.onSave();
}

PosterActionsPanelState::PosterActionsPanelState(
    Inputs inputs, Callbacks callbacks, QPointer<UserModel> user, QObject *parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
    , m_callbacks(std::move(callbacks))
    , m_user(std::move(user))
{
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &PosterActionsPanelState::inputsChanged);
}

// Replaces the whole set. An input left out becomes empty, and one signal refreshes the link, the
// code, their labels and the texts.
void PosterActionsPanelState::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    Q_EMIT inputsChanged();
}

QVariantMap PosterActionsPanelState::texts() const
{
    const QString share = LocaleModel::instance().translateFirst(
        { QStringLiteral("share_action_btn"), QStringLiteral("share") });
    return {
        { QStringLiteral("title"), translated(QStringLiteral("poster_label")) },
        { QStringLiteral("save"), translated(QStringLiteral("save")) },
        { QStringLiteral("share"), share },
        { QStringLiteral("emailTitle"), translated(QStringLiteral("code_email_title")) },
        { QStringLiteral("emailButton"), translated(QStringLiteral("code_email_btn")) },
        { QStringLiteral("emailHint"), translated(QStringLiteral("code_email_hint"), QString()) },
        { QStringLiteral("copy"), translated(QStringLiteral("copy_to_clipboard")) },
    };
}

// Writing back the same text must not move the highlight, hence the early return. A real edit
// makes the old highlight and error stale. The highlight is reset directly rather than through
// setHighlighted(), so emailChanged goes out once, after everything is in place.
void PosterActionsPanelState::editEmail(const QString &text)
{
    if (text == m_email)
        return;
    m_email = text;
    m_highlighted = 0;
    if (!m_errorText.isEmpty())
        setErrorText(QString());
    Q_EMIT emailChanged();
}

// Matches from the first "@" on, so the domains must carry their own "@". With "ann@ex" the part
// is "@ex", and a listed "@example.org" is offered. A domain equal to the part is dropped, but
// that test is case-sensitive: "@Example.org" still offers "@example.org".
QStringList PosterActionsPanelState::suggestions() const
{
    const qsizetype at = m_email.indexOf(QLatin1Char('@'));
    if (at < 0)
        return {};
    const QString part = m_email.mid(at);
    const QStringList domains = m_domains ? *m_domains : emailSuggestionDomains();
    QStringList offered;
    for (const QString &domain : domains) {
        if (domain != part && domain.contains(part, Qt::CaseInsensitive))
            offered << domain;
    }
    return offered;
}

void PosterActionsPanelState::setHighlighted(int index)
{
    const int count = int(suggestions().size());
    // The highlight stops at the ends and does not wrap: with three suggestions, 5 becomes 2 and
    // -1 becomes 0. An empty list is handled apart because std::clamp needs an upper bound no
    // lower than the lower one.
    const int bounded = count == 0 ? 0 : std::clamp(index, 0, count - 1);
    if (bounded == m_highlighted)
        return;
    m_highlighted = bounded;
    Q_EMIT emailChanged();
}

void PosterActionsPanelState::moveHighlight(int step)
{
    setHighlighted(m_highlighted + step);
}

void PosterActionsPanelState::chooseSuggestion(int index)
{
    const QStringList offered = suggestions();
    if (index < 0 || index >= offered.size())
        return;
    // A valid index implies an "@" in the address, so indexOf() cannot be -1 here. "ann@ex" keeps
    // "ann" and gains "@example.org"; editEmail() then resets the highlight.
    const QString local = m_email.left(m_email.indexOf(QLatin1Char('@')));
    editEmail(local + offered.at(index));
}

void PosterActionsPanelState::submitAddress()
{
    const QStringList offered = suggestions();
    if (offered.isEmpty())
        return;
    // setSuggestionDomains() can shorten the list without touching the highlight, so the index is
    // bounded again.
    chooseSuggestion(std::clamp(m_highlighted, 0, int(offered.size()) - 1));
}

void PosterActionsPanelState::setErrorText(const QString &text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    Q_EMIT errorTextChanged();
}

void PosterActionsPanelState::setSending(bool sending)
{
    if (m_sending == sending)
        return;
    m_sending = sending;
    Q_EMIT sendingChanged();
}

// The trimmed address is both checked and mailed, while the field keeps what was typed. The flag
// is raised before the coroutine starts, so a second press finds it set and returns.
void PosterActionsPanelState::sendEmail()
{
    if (m_sending)
        return;
    const QString address = m_email.trimmed();
    if (!isValidEmail(address)) {
        setErrorText(translated(QStringLiteral("email_invalid")));
        return;
    }
    setSending(true);
    spawnGuarded(send(address));
}

// The address is taken by value because the coroutine can outlive the caller's local variable.
QCoro::Task<> PosterActionsPanelState::send(QString address)
{
    // The panel can be destroyed while the mail is under way. The callbacks and the code after the
    // wait test this guard before touching any member.
    const ResumeGuard self(this);
    // Both texts are read before the wait, so later edits do not reach this mail.
    const QString signature = m_callbacks.signature ? m_callbacks.signature() : QString();
    const QString message = m_callbacks.message ? m_callbacks.message() : QString();
    const QString kind = m_inputs.kind;
    auto onError = [self](std::exception_ptr error) {
        if (!self)
            return;
        const QString message = TracedException::textOf(error);
        self->setErrorText(message.isEmpty() ? translated(QStringLiteral("error_503")) : message);
        self->setSending(false);
    };
    // The error is cleared explicitly because editEmail() returns early when the field is already
    // empty. The confirmation uses the captured address, since the field has just been cleared.
    auto onSuccess = [self, address, kind] {
        if (!self)
            return;
        self->setSending(false);
        self->setErrorText(QString());
        self->editEmail(QString());
        const LocaleModel &locale = LocaleModel::instance();
        // A text for the kind wins over the general one: kind "gift" tries
        // "gift_code_email_success_title" first.
        const QString title = locale.translateFirst({ kind + QStringLiteral("_code_email_success_title"),
            QStringLiteral("code_email_success_title") });
        const QString body = locale.translateFirst(
            { kind + QStringLiteral("_code_email_success_msg"), QStringLiteral("code_email_success_msg") },
            address, { { QStringLiteral("email"), address } });
        if (successPresenter())
            successPresenter()(title, body);
    };
    QCoro::Task<> sent = sendPosterEmail(
        m_user.data(), onError, message, kind, m_inputs.link, m_inputs.code, signature, onSuccess, address);
    co_await std::move(sent);
    if (!self)
        co_return;
    // A refused session takes the signed-out path and calls neither.
    if (self && self->m_sending && self->m_user && !self->m_user->isSignedIn())
        self->setSending(false);
}

// Returns a reference to one static function, so assigning to it changes the confirmation for all
// panels in the process. An empty function means no confirmation.
PosterActionsPanelState::SuccessPresenter &PosterActionsPanelState::successPresenter()
{
    static SuccessPresenter presenter = [](const QString &title, const QString &message) {
        auto *state = new PopupDialogState;
        state->setHeaderView(QStringLiteral("SuccessDialogIcon"));
        state->setTitle(title);
        state->setMessage(message);
        spawnGuarded(DialogHost::instance().show(QStringLiteral("PopupDialog"), state));
    };
    return presenter;
}

void PosterActionsPanelState::saveImage()
{
    PosterImageMixin::runSafely(m_callbacks.onSaveImage);
}

void PosterActionsPanelState::shareImage()
{
    if (m_callbacks.onShareImage)
        m_callbacks.onShareImage();
}

void PosterActionsPanelState::copyLink(QQuickItem *context)
{
    // The item is held in a QPointer because it may be gone before the copy finishes.
    if (m_inputs.link)
        spawnGuarded(copyToClipboard(QPointer<QQuickItem>(context), *m_inputs.link, *m_inputs.link));
}

void PosterActionsPanelState::copyCode(QQuickItem *context)
{
    if (m_inputs.code)
        spawnGuarded(copyToClipboard(QPointer<QQuickItem>(context), *m_inputs.code, *m_inputs.code));
}

void PosterActionsPanelState::shareLink(QQuickItem *context)
{
    if (m_inputs.link)
        spawnGuarded(runLinkShare(QPointer<QQuickItem>(context)));
}

QCoro::Task<> PosterActionsPanelState::runLinkShare(QPointer<QQuickItem> context)
{
    const ResumeGuard self(this);
    // The origin is taken before the wait, while the calling item is still at hand.
    const QRectF origin = PosterImageMixin::shareOrigin(context.data());
    QCoro::Task<std::optional<QString>> shared = PosterImageMixin::shareText(link(), origin, context);
    const std::optional<QString> failure = co_await std::move(shared);
    if (!self)
        co_return;
    // The item can disappear independently of the panel, so it is tested separately. An empty
    // result means there is no failure to show.
    if (failure && context)
        PosterNotice::showShareFailure(context, *failure);
}
