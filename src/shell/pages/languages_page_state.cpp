/*
 * Serves a fixed list of language codes as a flat list model and switches the app language on a
 * tap. Names and colours are not stored: data() works them out from the locale and theme
 * singletons on each read. A locale change therefore only has to tell the views to read again,
 * which refresh() does.
 */
#include "shell/pages/languages_page_state.h"

#include "core/analytics_service.h"
#include "core/locale_model.h"
#include "platform/service_registry.h"
#include "shell/theme/brand_theme.h"

namespace {
const QStringList &languageCodes()
{
    // The order here is the row order. Each code is also the translation key of its name and the
    // value given to switchLanguage, so a new entry needs a matching translation.
    static const QStringList codes = { QStringLiteral("en"), QStringLiteral("zh_hans") };
    return codes;
}
} // namespace

LanguagesPageState::LanguagesPageState(QObject *parent)
    : QAbstractListModel(parent)
{
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &LanguagesPageState::refresh);
}

void LanguagesPageState::refresh()
{
    // No role list means that all roles changed, which is needed because the highlight moves
    // between rows. The fixed list is never empty, so the last index is valid: rows 0 to 1 here.
    Q_EMIT dataChanged(index(0), index(rowCount() - 1));
    Q_EMIT changed();
}

QString LanguagesPageState::title() const
{
    return LocaleModel::instance().translate(QStringLiteral("languages_title"));
}

int LanguagesPageState::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(languageCodes().size());
}

QVariant LanguagesPageState::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= languageCodes().size())
        return {};
    const QString code = languageCodes().at(index.row());
    switch (role) {
    case CodeRole:
        return code;
    case NameRole:
        return LocaleModel::instance().translate(code, code, {}, code);
    case ColorRole: {
        // Held in a local so the theme stays alive while its data is read.
        const std::shared_ptr<const BrandTheme> theme = currentTheme();
        // The active language stands out in the brand colour: with "zh_hans" active, row 1 gets it
        // and row 0 gets plain black or white.
        if (code == LocaleModel::instance().language())
            return BrandTheme::themeData(*theme).primary;
        return theme->isSibling() ? QColor(Qt::black) : QColor(Qt::white);
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> LanguagesPageState::roleNames() const
{
    return { { CodeRole, "code" }, { NameRole, "name" }, { ColorRole, "nameColor" } };
}

void LanguagesPageState::selectLanguage(const QString &code)
{
    LocaleModel &locale = LocaleModel::instance();
    // The callback may run after the page has closed, so it holds a guarded pointer. The locale
    // model is a singleton and can be captured by reference.
    QPointer<LanguagesPageState> self(this);
    locale.switchLanguage(code, [self, &locale](const QString &switched) {
        if (self)
            Q_EMIT self->snack(locale.translate(QStringLiteral("language_set"), std::nullopt,
                { { QStringLiteral("lang"), locale.translate(switched) } }));
    });
    if (AnalyticsService *analytics = ServiceRegistry::instance().find<AnalyticsService>())
        analytics->logEvent(QStringLiteral("lang_code_switch"), { { QStringLiteral("type"), code } });
}
