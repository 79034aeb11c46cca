/*
 * Keeps the referral poster, its personalisation texts and its actions panel in step. Edits go to
 * the settings first and then through rebuild, which is also what a change of user or language
 * runs. An id or link in the route's arguments wins over the signed-in user's.
 */
#include "share/pages/share_poster_page_state.h"

#include "core/locale_model.h"
#include "share/poster_config.h"

SharePosterPageState::SharePosterPageState(
    SharePosterArgs args, UserModel *user, PrefsStore *prefs, QObject *parent)
    : PosterPageState(user, prefs, parent)
    , m_args(std::move(args))
{
    PersonalizePanelState::Callbacks callbacks;
    callbacks.onChanged = [this] { onEdited(); };
    callbacks.onReset = [this] { onReset(); };
    makePanels(kReferralPosterKind, std::move(callbacks), {});
    // Needs the panels from makePanels. The sender goes first and the message second; both are
    // strings, so a swap would still compile. Each falls back to its translated default on its
    // own.
    m_personalize->setTexts(
        setting(kSenderKey).value_or(defaultSenderName()), setting(kMessageKey).value_or(defaultMessage()));
    // The link carries the signed-in user and the texts the language.
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &SharePosterPageState::rebuild);
    followUser([this] { rebuild(); });
    rebuild();
}

QString SharePosterPageState::defaultMessage()
{
    return LocaleModel::instance().translate(QStringLiteral("share_poster_msg"), QString());
}

QString SharePosterPageState::defaultSenderName()
{
    return LocaleModel::instance().translate(QStringLiteral("poster_sender_name"), QString());
}

QString SharePosterPageState::title() const
{
    return LocaleModel::instance().translateFirst(
        { QStringLiteral("share_poster_page_title"), QStringLiteral("share_action_title") });
}

QString SharePosterPageState::fileName() const
{
    return kReferralPosterFileName;
}

QString SharePosterPageState::posterUserId() const
{
    // Only the presence of uid is tested, so an empty one in the arguments still wins over the
    // signed-in user.
    return m_args.uid ? *m_args.uid : userId();
}

QString SharePosterPageState::referralLink() const
{
    return m_args.referralLink ? *m_args.referralLink : buildReferralLink(posterUserId());
}

void SharePosterPageState::onEdited()
{
    writeSetting(kMessageKey, m_personalize->message());
    writeSetting(kSenderKey, m_personalize->signature());
    rebuild();
}

void SharePosterPageState::onReset()
{
    m_personalize->setTexts(defaultSenderName(), defaultMessage());
    // The settings are removed rather than set to the defaults, so a page opened later takes the
    // defaults of the language then in use.
    removeSetting(kMessageKey);
    removeSetting(kSenderKey);
    rebuild();
}

void SharePosterPageState::rebuild()
{
    const QString uid = posterUserId();
    const QString link = referralLink();
    ReferralPosterData data;
    data.userId = uid;
    // With neither id nor link, the argument is passed on as it came: when absent it stays unset,
    // and referralPoster may use the configured link for the QR code. In every other case the link
    // found here is handed over, even if empty, which rules that fallback out.
    data.givenLink = uid.isEmpty() && link.isEmpty() ? m_args.referralLink : std::optional<QString>(link);
    data.message = m_personalize->message();
    data.senderName = m_personalize->signature();
    m_poster->setInputs(referralPoster(data, LocaleModel::instance()));

    const LocaleModel &locale = LocaleModel::instance();
    PosterActionsPanelState::Inputs inputs;
    inputs.kind = kReferralPosterKind;
    if (!link.isEmpty())
        inputs.link = link;
    inputs.linkLabel = locale.translate(QStringLiteral("referral_link"));
    if (!uid.isEmpty())
        inputs.code = uid;
    inputs.codeLabel = locale.translate(QStringLiteral("referral_code"));
    m_actions->setInputs(inputs);
    // Comes last, so whoever reads the page on this signal finds the poster and the actions panel
    // already updated.
    Q_EMIT changed();
}
