/*
 * Holds what the poster pages share: panels wired to the page's actions, access to optional
 * settings, a watch on the user id, and saving and sharing of the image. The constructor makes
 * only the poster card, so a derived page has to call makePanels() before it uses its panels. The
 * image actions run as coroutines on the capture item and check that the page still exists before
 * they show a notice.
 */
#include "share/pages/poster_page_state.h"

#include "account/user_model.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "platform/guarded_zone.h"
#include "platform/resume_guard.h"
#include "share/pages/poster_notice.h"
#include "share/poster_image_export.h"

#include <QQuickWindow>

PosterPageState::PosterPageState(UserModel *user, PrefsStore *prefs, QObject *parent)
    : QObject(parent)
    , m_user(user)
    , m_prefs(prefs)
    , m_poster(new PosterCardState(this))
{ }

void PosterPageState::makePanels(const QString &kind, PersonalizePanelState::Callbacks personalize,
    PosterActionsPanelState::Inputs actions)
{
    m_personalize = new PersonalizePanelState(kind, std::move(personalize), this);
    // Both panels are children of the page and the text panel, made first, is deleted first.
    // Through the guarded pointer the action panel then reads empty texts.
    QPointer<PersonalizePanelState> texts(m_personalize);
    PosterActionsPanelState::Callbacks callbacks;
    // saveImage() and shareImage() are virtual, so the panel reaches a derived page's version,
    // which may do more before the export.
    callbacks.onSaveImage = [this] { saveImage(); };
    callbacks.onShareImage = [this] { shareImage(); };
    callbacks.signature = [texts] { return texts ? texts->signature() : QString(); };
    callbacks.message = [texts] { return texts ? texts->message() : QString(); };
    m_actions = new PosterActionsPanelState(std::move(actions), std::move(callbacks), m_user, this);
}

void PosterPageState::setCaptureItem(QQuickItem *item)
{
    if (m_capture == item)
        return;
    m_capture = item;
    Q_EMIT captureItemChanged();
}

void PosterPageState::setPageItem(QQuickItem *item)
{
    if (m_page == item)
        return;
    m_page = item;
    Q_EMIT captureItemChanged();
}

std::optional<QString> PosterPageState::setting(const QString &key) const
{
    // A page without a settings store reads each setting as missing, so callers fall back to their
    // defaults.
    return m_prefs ? m_prefs->getString(key) : std::nullopt;
}

void PosterPageState::writeSetting(const QString &key, const QString &value)
{
    if (m_prefs)
        spawnGuarded(m_prefs->setString(key, value));
}

void PosterPageState::removeSetting(const QString &key)
{
    if (m_prefs)
        spawnGuarded(m_prefs->remove(key));
}

// Being signed out and having a user without a uid both give an empty string.
QString PosterPageState::userId() const
{
    if (m_user && m_user->user())
        return m_user->user()->uid.value_or(QString());
    return {};
}

void PosterPageState::followUser(std::function<void()> rebuild)
{
    if (!m_user)
        return;
    // Remembers the id in use now, so that a notification about something else in the user model
    // does not rebuild the poster.
    m_shownUserId = userId();
    connect(m_user, &UserModel::changed, this, [this, rebuild = std::move(rebuild)] {
        const QString now = userId();
        if (now == m_shownUserId)
            return;
        // Stored before the callback runs, so a user notification raised from within it is not
        // taken for a new id.
        m_shownUserId = now;
        rebuild();
    });
}

QCoro::Task<bool> PosterPageState::saveImageNow()
{
    const ResumeGuard self(this);
    // The notice is placed by the page item, or by the captured item if there is none. Item and
    // file name are fixed before the await, so the notice names the file that was saved even if
    // the inputs change meanwhile.
    QPointer<QQuickItem> context = m_page ? m_page : m_capture;
    const QString name = fileName();
    QCoro::Task<bool> saving = PosterImageMixin::saveImageToDownloads(m_capture, name);
    const bool saved = co_await std::move(saving);
    // The caller still gets the result when the page is gone; only the notice is left out.
    if (!self)
        co_return saved;
    const LocaleModel &locale = LocaleModel::instance();
    PosterNotice::show(context,
        saved ? locale.translate(
            QStringLiteral("poster_saved"), std::nullopt, { { QStringLiteral("file"), name } })
              : locale.translate(QStringLiteral("image_save_fail_msg")),
        PosterNotice::kSaveLines);
    co_return saved;
}

QCoro::Task<> PosterPageState::shareImageNow()
{
    const ResumeGuard self(this);
    QPointer<QQuickItem> context = m_page ? m_page : m_capture;
    // The window's content stands in for the root navigator's view.
    QQuickItem *root = context && context->window() ? context->window()->contentItem() : nullptr;
    const QRectF origin = PosterImageMixin::shareOrigin(context.data(), root);
    QCoro::Task<std::optional<QString>> sharing
        = PosterImageMixin::sharePosterImage(m_capture, fileName(), origin, context);
    const std::optional<QString> failure = co_await std::move(sharing);
    if (!self)
        co_return;
    // A set value is the detail of a failure; without one nothing is shown.
    if (self && failure)
        PosterNotice::showShareFailure(context, *failure);
}

void PosterPageState::saveImage()
{
    // Returns once the coroutine is started; its result is not used here, as the notice tells the
    // user the outcome.
    PosterImageMixin::runSafely([this] { spawnGuarded(saveImageNow()); });
}

void PosterPageState::shareImage()
{
    spawnGuarded(shareImageNow());
}
