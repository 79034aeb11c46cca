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

std::function<bool(const QString &)> &probeSlot()
{
    static std::function<bool(const QString &)> probe;
    return probe;
}

bool assetExists(const QString &path)
{
    if (!isSafeAssetPath(path))
        return false;
    if (const auto &probe = probeSlot())
        return probe(path);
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

// One resolution: walks the chain and stores its answer under the key.
class Chain
{
public:
    Chain(const QString &pathTemplate, const ThemedAssetValues &v)
        : m_template(pathTemplate)
        , m_values(v)
        , m_key(fill(pathTemplate, v.source, QLatin1Char('_') + v.lang, v.theme))
    { }

    std::optional<QString> run()
    {
        const auto hit = cache().constFind(m_key);
        if (hit != cache().constEnd())
            return hit.value();
        const auto found = walk();
        cache().insert(m_key, found);
        return found;
    }

private:
    // A candidate is probed only when every value it carries from outside is
    // safe as a path segment.
    bool tryFilled(const QString &source, bool withLang, const QString &text, std::optional<QString> &out)
    {
        if (text.contains(kSource) && !isSafeAssetSegment(source))
            return false;
        const QString path
            = fill(text, source, withLang ? QLatin1Char('_') + m_values.lang : QString(), m_values.theme);
        return tryPath(path, out);
    }

    bool tryPath(const QString &path, std::optional<QString> &out)
    {
        if (!assetExists(path))
            return false;
        out = path;
        return true;
    }

    std::optional<QString> walk()
    {
        std::optional<QString> out;
        const bool hasLang = m_template.contains(kLang);
        const bool hasSource = m_template.contains(kSource);
        const QString &source = m_values.source;
        if (tryFilled(source, true, m_template, out))
            return out;
        if (hasLang && tryFilled(source, false, m_template, out))
            return out;
        if (hasSource) {
            if (isSafeAssetSegment(source)) {
                if (tryPath(kImages + QStringLiteral("alias/") + source + QStringLiteral("/icon.png"), out)
                    || tryPath(kImages + QStringLiteral("alias/") + source + QStringLiteral(".png"), out))
                    return out;
            }
            QStringList others = source.split(QLatin1Char('|'));
            others << kMainSource;
            others.removeDuplicates();
            for (const QString &s : std::as_const(others)) {
                if (s == source || !isSafeAssetSegment(s))
                    continue;
                if (tryFilled(s, true, m_template, out))
                    return out;
                if (hasLang && tryFilled(s, false, m_template, out))
                    return out;
                if (tryPath(kImages + QStringLiteral("alias/") + s + QStringLiteral("/icon.png"), out)
                    || tryPath(kImages + QStringLiteral("alias/") + s + QStringLiteral(".png"), out))
                    return out;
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
        if (tryPath(plain(true), out))
            return out;
        if (hasLang && tryPath(plain(false), out))
            return out;
        return std::nullopt;
    }

    QString m_template;
    ThemedAssetValues m_values;
    QString m_key;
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

std::optional<QString> resolveThemedAssetNow(const QString &pathTemplate, const ThemedAssetValues &values)
{
    return Chain(pathTemplate, withDefaults(values)).run();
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
    const QString key = fill(pathTemplate, v.source, QLatin1Char('_') + v.lang, v.theme);
    const auto hit = cache().constFind(key);
    if (hit != cache().constEnd())
        return hit.value().value_or(kDefaultAssetImage);
    QTimer::singleShot(0, [pathTemplate, v] { resolveThemedAssetNow(pathTemplate, v); });
    return kDefaultAssetImage;
}

void setThemedAssetProbeForTests(std::function<bool(const QString &)> probe)
{
    probeSlot() = std::move(probe);
}

void clearThemedAssetCacheForTests()
{
    cache().clear();
}
