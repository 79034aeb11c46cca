#include "shell/theme/themed_assets.h"

#include "core/app_values.h"
#include "shell/theme/brand_theme.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTimer>

namespace {
const QString kSource = QStringLiteral("{{source}}");
const QString kLang = QStringLiteral("{{lang}}");
const QString kTheme = QStringLiteral("{{theme}}");
const QString kImages = QStringLiteral("assets/images/");
const QString kMainSource = QStringLiteral("korvinet");

QHash<QString, std::optional<QString>> &cache()
{
    static QHash<QString, std::optional<QString>> map;
    return map;
}

bool assetExists(const QString &path)
{
    QFile file(QStringLiteral(":/") + path);
    return file.open(QIODevice::ReadOnly);
}

QString fill(QString text, const QString &source, const QString &langPart, const QString &theme)
{
    text.replace(kSource, source);
    text.replace(kLang, langPart);
    text.replace(kTheme, theme);
    return text;
}

QString cacheKey(const QString &pathTemplate, const ThemedAssetValues &v)
{
    return fill(pathTemplate, v.source, QLatin1Char('_') + v.lang, v.theme);
}

// The fallback chain of one template: every path worth trying, in order.
class Chain
{
public:
    Chain(const QString &pathTemplate, const ThemedAssetValues &v)
        : m_template(pathTemplate)
        , m_values(v)
    { }

    QStringList paths()
    {
        const bool hasLang = m_template.contains(kLang);
        const bool hasSource = m_template.contains(kSource);
        const QString &source = m_values.source;
        addFilled(source, true);
        if (hasLang)
            addFilled(source, false);
        if (hasSource) {
            if (isSafeAssetSegment(source)) {
                add(kImages + QStringLiteral("alias/") + source + QStringLiteral("/icon.png"));
                add(kImages + QStringLiteral("alias/") + source + QStringLiteral(".png"));
            }
            QStringList others = source.split(QLatin1Char('|'));
            others << kMainSource;
            others.removeDuplicates();
            for (const QString &s : std::as_const(others)) {
                if (s == source || !isSafeAssetSegment(s))
                    continue;
                addFilled(s, true);
                if (hasLang)
                    addFilled(s, false);
                add(kImages + QStringLiteral("alias/") + s + QStringLiteral("/icon.png"));
                add(kImages + QStringLiteral("alias/") + s + QStringLiteral(".png"));
            }
        }
        const QString last = m_template.section(QLatin1Char('/'), -1);
        const QString base = kImages + last;
        auto plain = [&](bool withLang) {
            QString path = base;
            path.replace(kLang, withLang ? QLatin1Char('_') + m_values.lang : QString());
            path.replace(kTheme, m_values.theme);
            return path;
        };
        add(plain(true));
        if (hasLang)
            add(plain(false));
        return m_paths;
    }

private:
    // A candidate counts only when every value it carries from outside is
    // safe as a path segment.
    void addFilled(const QString &source, bool withLang)
    {
        if (m_template.contains(kSource) && !isSafeAssetSegment(source))
            return;
        add(fill(
            m_template, source, withLang ? QLatin1Char('_') + m_values.lang : QString(), m_values.theme));
    }

    // Only paths inside the images folder are ever looked up.
    void add(const QString &path)
    {
        if (isSafeAssetPath(path))
            m_paths << path;
    }

    QString m_template;
    ThemedAssetValues m_values;
    QStringList m_paths;
};

ThemedAssetValues withDefaults(ThemedAssetValues v)
{
    const ThemedAssetValues d = themedAssetDefaults();
    if (v.source.isEmpty())
        v.source = d.source;
    if (v.lang.isEmpty())
        v.lang = d.lang;
    if (v.theme.isEmpty())
        v.theme = d.theme;
    // Language and theme enter paths as well; an odd value falls back.
    if (!isSafeAssetSegment(v.lang))
        v.lang = QStringLiteral("en");
    if (!isSafeAssetSegment(v.theme))
        v.theme = kMainSource;
    return v;
}
} // namespace

ThemedAssetValues themedAssetDefaults()
{
    return { AppValues::installSource(), AppValues::currentLanguage(), currentTheme()->folder() };
}

bool isSafeAssetSegment(const QString &value)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return pattern.match(value).hasMatch();
}

bool isSafeAssetPath(const QString &path)
{
    if (!path.startsWith(kImages) || path.contains(QLatin1String("..")) || path.contains(QLatin1String("//"))
        || path.contains(QLatin1Char('\\')) || path.contains(QLatin1Char(':')))
        return false;
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_./-]+$"));
    return allowed.match(path).hasMatch();
}

QStringList themedAssetCandidates(const QString &pathTemplate, const ThemedAssetValues &values)
{
    return Chain(pathTemplate, withDefaults(values)).paths();
}

std::optional<QString> resolveThemedAssetNow(const QString &pathTemplate, const ThemedAssetValues &values)
{
    const ThemedAssetValues v = withDefaults(values);
    const QString key = cacheKey(pathTemplate, v);
    const auto hit = cache().constFind(key);
    if (hit != cache().constEnd())
        return hit.value();
    std::optional<QString> found;
    for (const QString &path : Chain(pathTemplate, v).paths()) {
        if (assetExists(path)) {
            found = path;
            break;
        }
    }
    cache().insert(key, found);
    return found;
}

QCoro::Task<std::optional<QString>> resolveThemedAsset(QString pathTemplate, ThemedAssetValues values)
{
    co_return resolveThemedAssetNow(pathTemplate, values);
}

QCoro::Task<std::optional<QString>> resolveThemedAssetDefault(QString pathTemplate)
{
    co_return resolveThemedAssetNow(pathTemplate);
}

QCoro::Task<QString> loadThemedAssetPath(QString pathTemplate, ThemedAssetValues values)
{
    co_return resolveThemedAssetNow(pathTemplate, values).value_or(kDefaultAssetImage);
}

QString themedAssetPath(const QString &pathTemplate)
{
    const ThemedAssetValues v = withDefaults({});
    const auto hit = cache().constFind(cacheKey(pathTemplate, v));
    if (hit != cache().constEnd())
        return hit.value().value_or(kDefaultAssetImage);
    QTimer::singleShot(0, [pathTemplate, v] { resolveThemedAssetNow(pathTemplate, v); });
    return kDefaultAssetImage;
}

void clearThemedAssetCacheForTests()
{
    cache().clear();
}
