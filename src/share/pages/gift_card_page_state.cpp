/*
 * Keeps one card record and turns it, together with the edited texts, into the inputs of the
 * poster and the action panel. Edits, resets, a new user id, a language change and a newly found
 * card record lead to rebuild(), which pushes fresh inputs and emits changed(). Each text starts
 * from the card, else from the settings, else from a translated default. A save sends the texts to
 * the server and then swaps in the updated record, provided the user's credit list holds that
 * card.
 */
#include "share/pages/gift_card_page_state.h"

#include "account/user_model.h"
#include "api/api_service.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "share/poster_config.h"
#include "share/poster_image_export.h"
#include "share/poster_requests.h"

#include <stdexcept>

namespace {
// A missing moment gives an empty string. The date is that of the local time zone: 23:30 UTC shows
// the next day's date at UTC+2.
QString dateText(const std::optional<QDateTime> &moment)
{
    return moment ? moment->toLocalTime().toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// Returns a copy of the first credit whose number matches exactly, so the result stays valid when
// the user's list is replaced later.
std::optional<StoreCredit> findStoreCredit(const UserModel *user, const QString &number)
{
    if (!user)
        return std::nullopt;
    for (const StoreCredit &credit : user->storeCredits()) {
        if (credit.number == number)
            return credit;
    }
    return std::nullopt;
}
} // namespace

GiftCardPageState::GiftCardPageState(GiftCodeArgs args, UserModel *user, PrefsStore *prefs, QObject *parent)
    : PosterPageState(user, prefs, parent)
    , m_args(std::move(args))
{
    setUp();
}

void GiftCardPageState::setUp()
{
    if (m_args.card)
        m_card = m_args.card;
    PersonalizePanelState::Callbacks callbacks;
    callbacks.onChanged = [this] { onEdited(); };
    callbacks.onReset = [this] { onReset(); };
    callbacks.onSave = [this] { serverSave(); };
    // The panels must exist before startTexts() and rebuild() run, as both use m_personalize and
    // rebuild() also fills m_actions. The callbacks can hold a plain this because the panels are
    // children of the page.
    makePanels(kGiftPosterKind, std::move(callbacks), {});
    // A card passed in wins over a number. An empty number is not looked up, and the page then
    // starts without a card.
    if (!m_card && m_args.cardNo && !m_args.cardNo->isEmpty()) {
        // A card known only by its number comes from the user's credits.
        if (!m_user)
            throw std::invalid_argument("a gift card looked up by number needs the user model");
        lookUp(*m_args.cardNo);
    }
    // Comes after lookUp(), so that a card already in the user's list supplies its texts at once.
    startTexts();
    // The gift link carries the signed-in user and the texts the language.
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &GiftCardPageState::rebuild);
    followUser([this] { rebuild(); });
}

// Takes the card from the list in memory if it is there, otherwise shows a placeholder and loads
// the list in the background.
void GiftCardPageState::lookUp(const QString &number)
{
    if (const std::optional<StoreCredit> found = findStoreCredit(m_user.data(), number)) {
        m_card = found;
        return;
    }
    // The placeholder carries the number, which is enough for code(), the link and the file name
    // to work while the list loads.
    StoreCredit placeholder;
    placeholder.number = number;
    m_card = placeholder;
    // The load can outlast the page, so the callback reaches it through a guarded pointer.
    QPointer<GiftCardPageState> self(this);
    // Called only once the list was loaded; a throttled or failed load leaves the placeholder.
    spawnGuarded(m_user->loadStoreCredits(kLookupThrottle, [self, number] {
        if (!self)
            return;
        // Searched again because the list has just been loaded. When the card turns up,
        // startTexts() refills the panel, since the card may hold texts of its own.
        if (const std::optional<StoreCredit> found = findStoreCredit(self->m_user.data(), number)) {
            self->m_card = found;
            self->startTexts();
        }
    }));
}

// Message and sender are chosen separately: a card with a message but no sender name gives its
// message, while the sender comes from the settings. A stored empty text counts as present; only a
// missing one falls through to the next source.
void GiftCardPageState::startTexts()
{
    QString message;
    if (m_card && m_card->message)
        message = *m_card->message;
    else
        message = setting(kMessageKey).value_or(defaultMessage());
    QString sender;
    if (m_card && m_card->senderName)
        sender = *m_card->senderName;
    else
        sender = setting(kSenderKey).value_or(defaultSenderName());
    m_personalize->setTexts(sender, message);
    rebuild();
}

QString GiftCardPageState::defaultMessage() const
{
    // Without a card the plan parameter is filled with an empty string.
    return LocaleModel::instance().translateFirst(
        { QStringLiteral("gift_poster_msg"), QStringLiteral("store_credit_poster_msg") }, QString(),
        { { QStringLiteral("plan"), m_card ? m_card->planNameText() : QString() } });
}

QString GiftCardPageState::defaultSenderName()
{
    return LocaleModel::instance().translate(QStringLiteral("poster_sender_name"), QString());
}

QString GiftCardPageState::title() const
{
    return translatedFirst(
        { QStringLiteral("gift_poster_page_title"), QStringLiteral("store_credit_poster_page_title") });
}

QString GiftCardPageState::code() const
{
    if (m_card)
        return m_card->number;
    return m_args.cardNo.value_or(QString());
}

// A link from the arguments is used even when it is empty. Otherwise the link is built from the
// code and the user's id, which is why a new user id has to rebuild the poster.
QString GiftCardPageState::giftLink() const
{
    return m_args.giftLink ? *m_args.giftLink : buildStoreCreditLink(code(), userId());
}

QString GiftCardPageState::fileName() const
{
    return giftPosterFileName(code());
}

// True when either text differs from the card's. A text the card lacks counts as different: if the
// messages match but the card has no sender name, the result is still true.
bool GiftCardPageState::saveEnabled() const
{
    if (!m_card)
        return true;
    const bool sameMessage = m_card->message && *m_card->message == m_personalize->message();
    const bool sameSender = m_card->senderName && *m_card->senderName == m_personalize->signature();
    return !sameMessage || !sameSender;
}

// The two texts are tested separately, so a card that holds only a message still lets the sender
// name be remembered for later posters.
void GiftCardPageState::onEdited()
{
    if (!m_card || !m_card->message)
        writeSetting(kMessageKey, m_personalize->message());
    if (!m_card || !m_card->senderName)
        writeSetting(kSenderKey, m_personalize->signature());
    rebuild();
}

// Goes back to the card's own texts, or to the translated defaults where it has none. The settings
// are removed rather than overwritten with the defaults, so a page opened later takes the default
// in the language of that time.
void GiftCardPageState::onReset()
{
    const QString message = m_card && m_card->message ? *m_card->message : defaultMessage();
    const QString sender = m_card && m_card->senderName ? *m_card->senderName : defaultSenderName();
    m_personalize->setTexts(sender, message);
    if (!m_card || !m_card->message)
        removeSetting(kMessageKey);
    if (!m_card || !m_card->senderName)
        removeSetting(kSenderKey);
    rebuild();
}

void GiftCardPageState::rebuild()
{
    const QString theCode = code();
    const QString link = giftLink();
    GiftPosterData data;
    data.code = theCode;
    // With neither code nor link the argument is passed on as it came, which keeps a link that was
    // never given (nullopt) apart from one given empty. In the other cases the value is set, even
    // if the link is empty.
    data.givenLink = theCode.isEmpty() && link.isEmpty() ? m_args.giftLink : std::optional<QString>(link);
    data.message = m_personalize->message();
    data.senderName = m_personalize->signature();
    if (m_card)
        data.state = m_card->state;
    data.userId = userId();
    m_poster->setInputs(giftCardPoster(data, LocaleModel::instance()));

    PosterActionsPanelState::Inputs inputs;
    inputs.kind = kGiftPosterKind;
    // Link and code stay unset in the panel's inputs when they are empty, instead of being set to
    // empty strings.
    if (!link.isEmpty())
        inputs.link = link;
    inputs.linkLabel = translatedFirst({ QStringLiteral("gift_link"), QStringLiteral("store_credit_link") });
    if (!theCode.isEmpty())
        inputs.code = theCode;
    inputs.codeLabel
        = translatedFirst({ QStringLiteral("gift_code_label"), QStringLiteral("store_credit_code_label") });
    m_actions->setInputs(inputs);
    // Worked out again on each rebuild: once a save has replaced m_card with the texts in the
    // panel, saving is switched off until the next edit.
    m_personalize->setSaveEnabled(saveEnabled());
    Q_EMIT changed();
}

// A used card hides its expiry: with an expiration date set, "show" is true and "showExpiry"
// false, though "expiryDate" is still filled in.
QVariantMap GiftCardPageState::info() const
{
    QVariantMap parts;
    const bool used = m_card && m_card->isUsed();
    const bool created = m_card && m_card->time;
    const bool expiry = m_card && m_card->expirationDate;
    parts.insert(QStringLiteral("show"), used || created || expiry);
    parts.insert(QStringLiteral("used"), used);
    parts.insert(QStringLiteral("showExpiry"), !used && expiry);
    // Without a card the map holds just the three flags above, all false; labels and dates are
    // absent.
    if (!m_card)
        return parts;
    parts.insert(QStringLiteral("expiryLabel"),
        translatedFirst({ QStringLiteral("gift_expiration_date_label"),
            QStringLiteral("store_credit_expiration_date_label"), QStringLiteral("expiration_date_label") }));
    parts.insert(QStringLiteral("expiryDate"), dateText(m_card->expirationDate));
    parts.insert(QStringLiteral("usedTitle"),
        translatedFirst(
            { QStringLiteral("gift_code_used_title"), QStringLiteral("store_credit_used_title") }));
    parts.insert(QStringLiteral("usedSubtitle"),
        translatedFirst(
            { QStringLiteral("gift_code_used_subtitle"), QStringLiteral("store_credit_used_subtitle") },
            QString()));
    parts.insert(QStringLiteral("redeemerLabel"),
        translatedFirst({ QStringLiteral("gift_redeemer_label"),
            QStringLiteral("store_credit_redeemer_label"), QStringLiteral("redeemer_label") }));
    parts.insert(QStringLiteral("redeemer"), m_card->redeemer);
    parts.insert(QStringLiteral("redeemedLabel"),
        translatedFirst({ QStringLiteral("gift_redeemed_date_label"),
            QStringLiteral("store_credit_redeemed_date_label"), QStringLiteral("redeemed_date_label") }));
    parts.insert(QStringLiteral("redeemedDate"), dateText(m_card->redeemTime));
    parts.insert(QStringLiteral("createdLabel"),
        translatedFirst({ QStringLiteral("gift_created_date_label"),
            QStringLiteral("store_credit_created_date_label"), QStringLiteral("created_date_label") }));
    parts.insert(QStringLiteral("createdDate"), dateText(m_card->time));
    return parts;
}

// Sends the texts as they stand at the moment of the call. Without a code there is no card to
// address, so nothing is sent.
void GiftCardPageState::serverSave()
{
    const QString theCode = code();
    if (theCode.isEmpty())
        return;
    QPointer<GiftCardPageState> self(this);
    spawnGuarded(savePosterText(m_user.data(), theCode, m_personalize->message(), m_personalize->signature(),
        [self](const std::optional<StoreCredit> &credit) {
            // No credit arrives when the user's list had no such card or did not replace it;
            // m_card then keeps its old texts.
            if (!self || !credit)
                return;
            self->m_card = credit;
            self->rebuild();
        }));
}

// Static and with its texts taken by value, so the coroutine owns what it needs and can finish
// after the page is gone.
QCoro::Task<> GiftCardPageState::savePosterText(UserModel *userModel, QString code, QString message,
    QString senderName, std::function<void(const std::optional<StoreCredit> &)> onDone)
{
    // The model may be deleted while the request runs, so it is held by a guarded pointer and
    // tested again after the await.
    QPointer<UserModel> model(userModel);
    ApiService &api = model && model->api() ? *model->api() : ApiService::instance();
    const QString token = model && model->user() ? model->user()->token : QString();
    try {
        QCoro::Task<QJsonObject> sent = updatePosterText(api, token, code, message, senderName);
        co_await std::move(sent);
    } catch (...) {
        // A failed send goes to the model's error handling, if the model still exists, and ends
        // here without calling onDone.
        if (model)
            model->handleError(std::current_exception());
        co_return;
    }
    std::optional<StoreCredit> replaced;
    // The credit is fetched after the await, so changes made to the list in the meantime are kept.
    // Going through its JSON form carries the other written fields over and replaces just the two
    // texts.
    if (const std::optional<StoreCredit> old = findStoreCredit(model.data(), code)) {
        QJsonObject json = old->toJson();
        json.insert(QStringLiteral("sender_name"), senderName);
        json.insert(QStringLiteral("message"), message);
        const StoreCredit updated = StoreCredit::fromJson(json);
        if (model && model->replaceStoreCredit(updated))
            replaced = updated;
    }
    // Also called with an empty value, when the texts were sent but no record in the list was
    // replaced.
    if (onDone)
        onDone(replaced);
}

// The text save is only started here; the image export neither waits for it nor depends on its
// outcome.
void GiftCardPageState::saveImage()
{
    serverSave();
    PosterPageState::saveImage();
}

// As in saveImage(), an empty code makes serverSave() do nothing and the share still runs.
void GiftCardPageState::shareImage()
{
    serverSave();
    PosterPageState::shareImage();
}
