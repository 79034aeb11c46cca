/*
 * Builds the text that Qt's rich-text renderer gets, in two independent halves that prepare()
 * joins. The style half gathers built-in rules and the caller's overrides in one ordered list,
 * then converts each declaration to properties and units the renderer follows. The markup half
 * walks the tags once with a regular expression, copying, replacing or skipping them, while a
 * stack remembers which text closes each open element. A view with a separate body style runs
 * mergeOverrides() first and passes the result on.
 */
#include "shell/controls/html_text.h"

#include "core/helpers.h"
#include "shell/theme/brand_theme.h"

#include <QColor>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {
using Style = QList<std::pair<QString, QString>>;

// HexRgb leaves out the alpha, so a translucent theme colour comes out opaque.
QString hex(QColor c)
{
    return c.name(QColor::HexRgb);
}

// Literals such as 0xFF005300 are unsigned and match this overload exactly; that one gives
// "#005300".
QString hex(QRgb rgba)
{
    return hex(QColor::fromRgba(rgba));
}

// Colours as CSS text. The initialisers below rely on this field order, and as all three are
// strings, a swap would still compile.
struct AlertLook
{
    QString text, background, border;
};

// The order of the table decides, not that of the class list: "alert alert-danger alert-info" gets
// the info colours. The rewritten boxes carry no class, so the .alert-* rules and overrides in
// styleSheet() do not reach them; a new colour has to be set in both places.
AlertLook alertLook(const QString &classes, const BrandTheme &theme)
{
    const ThemeData d = BrandTheme::themeData(theme);
    static const QList<std::pair<QString, AlertLook>> kinds = {
        { QStringLiteral("alert-success"), { hex(0xFF005300), hex(0xFFCCE8CC), hex(0xFFB3DCB3) } },
        { QStringLiteral("alert-info"), { hex(0xFF055160), hex(0xFFCFF4FC), hex(0xFFB6EFFB) } },
        { QStringLiteral("alert-warning"), { hex(0xFF664D03), hex(0xFFFFF3CD), hex(0xFFFFECB5) } },
        { QStringLiteral("alert-danger"), { hex(0xFF842029), hex(0xFFF8D7DA), hex(0xFFF5C2C7) } },
    };
    const QStringList list = classes.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const auto &[name, look] : kinds) {
        if (list.contains(name))
            return look;
    }
    // An alert of no listed kind takes the theme's colours, read anew on each call, while the
    // table above is built once.
    return { hex(d.primaryDark), hex(d.primaryLight), hex(d.primary) };
}

QString styleText(const Style &style)
{
    QStringList parts;
    for (const auto &[key, value] : style)
        parts << key + QStringLiteral(": ") + value;
    return parts.join(QStringLiteral("; "));
}

// Keeps a key from appearing twice, so an override takes the place of a default instead of
// standing beside it.
void put(Style &style, const QString &key, const QString &value)
{
    for (auto &entry : style) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    style.append({ key, value });
}

// Factors beyond this are no style a text can use; rounding them would overflow.
constexpr qreal kLargestFactor = 1000;

// Qt's renderer takes line heights as percentages and heading sizes in px.
QString qtValue(const QString &key, const QString &value, qreal basePx)
{
    bool ok = false;
    const QString v = value.trimmed();
    // The product may still overflow (a huge base size): such a value stays as written.
    const auto rounded = [&](qreal factor, qreal scale) -> std::optional<int> {
        if (!ok || qAbs(factor) > kLargestFactor)
            return std::nullopt;
        return truncatedInteger<int>(std::round(factor * scale));
    };
    // "1.38" is multiplied by 100 and becomes "138%".
    if (key == QLatin1String("line-height")) {
        const qreal factor = v.toDouble(&ok);
        if (const std::optional<int> percent = rounded(factor, 100))
            return QString::number(*percent) + QLatin1Char('%');
    }
    // With a base of 16, "1.375em" becomes "22px", and "1.325em" (21.2) becomes "21px". "2rem"
    // ends in "em" too, but the "2r" left over is no number, so it stays.
    if (key == QLatin1String("font-size") && v.endsWith(QLatin1String("em"))) {
        const qreal factor = v.chopped(2).toDouble(&ok);
        if (const std::optional<int> px = rounded(factor, basePx))
            return QString::number(*px) + QStringLiteral("px");
    }
    return v;
}

// Qt pads table cells only; elsewhere the space goes outside the box, which
// looks the same as no border or background is drawn around a block.
QString qtKey(const QString &selector, const QString &key, const Style &style)
{
    static const QRegularExpression cells(
        QStringLiteral("\\b(td|th|table)\\b"), QRegularExpression::CaseInsensitiveOption);
    if (!key.startsWith(QLatin1String("padding")) || selector.contains(cells))
        return key;
    // mid(7) keeps what follows "padding": the "padding-bottom" of ".row>*" becomes
    // "margin-bottom".
    const QString margin = QStringLiteral("margin") + key.mid(7);
    for (const auto &entry : style) {
        // The style already sets this margin, and a second one would compete with it. So "ul, ol"
        // keeps its "padding-left" beside its "margin-left".
        if (entry.first == margin)
            return key;
    }
    return margin;
}

// Takes both forms of an override, a map or a string of declarations. A map yields its properties
// sorted by key, a string in written order; an absent value gives an empty style.
Style styleFromVariant(const QVariant &value)
{
    Style style;
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            style.append({ it.key(), it.value().toString() });
        return style;
    }
    const QStringList decls = value.toString().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &decl : decls) {
        const qsizetype colon = decl.indexOf(QLatin1Char(':'));
        // Cutting at the first colon leaves later ones in the value, and a declaration without a
        // name is skipped.
        if (colon > 0)
            style.append({ decl.left(colon).trimmed(), decl.mid(colon + 1).trimmed() });
    }
    return style;
}

// A style value from outside must not close the block or open a new one.
bool safeCss(const QString &text)
{
    // The '<' is refused because prepare() puts the sheet inside a style element, which an end tag
    // in a value would close.
    return !text.contains(QLatin1Char('{')) && !text.contains(QLatin1Char('}'))
        && !text.contains(QLatin1Char('<'));
}

QString classesOf(const QString &attributes)
{
    static const QRegularExpression classAttr(
        QStringLiteral(R"re(\bclass\s*=\s*("([^"]*)"|'([^']*)'|([^\s>]+)))re"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = classAttr.match(attributes);
    // The groups stand for double quotes, single quotes and no quotes. At most one of them is
    // filled, so joining them gives the value, or an empty string without a match.
    return m.captured(2) + m.captured(3) + m.captured(4);
}

// Compares whole names and their case, so "alert-info" alone does not count as "alert".
bool hasClass(const QString &attributes, const QString &name)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return classesOf(attributes).split(space, Qt::SkipEmptyParts).contains(name);
}

// `name` goes into the pattern as it is, so it must hold no characters special to regular
// expressions.
QString attributeValue(const QString &attributes, const QString &name)
{
    const QRegularExpression attr(
        QStringLiteral(R"re(\b%1\s*=\s*("([^"]*)"|'([^']*)'|([^\s>]+)))re").arg(name),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = attr.match(attributes);
    return m.captured(2) + m.captured(3) + m.captured(4);
}

// Expects a lower-case name. These elements have no end tag, so they must neither go onto the
// stack of rewrite() nor start a skip that waits for one.
bool isVoid(const QString &tag)
{
    static const QStringList tags = { QStringLiteral("br"), QStringLiteral("img"), QStringLiteral("hr"),
        QStringLiteral("input"), QStringLiteral("meta"), QStringLiteral("link"), QStringLiteral("source"),
        QStringLiteral("wbr"), QStringLiteral("area"), QStringLiteral("col") };
    return tags.contains(tag);
}

// Escapes double quotes too, which a value inside a double-quoted attribute needs.
QString htmlEscapeAttr(const QString &text)
{
    return text.toHtmlEscaped();
}
} // namespace

QString HtmlText::styleSheet(const BrandTheme &theme, const QVariantMap &overrides)
{
    const ThemeData d = BrandTheme::themeData(theme);
    const QString primary = hex(d.primary);
    Style body = { { QStringLiteral("line-height"), QStringLiteral("1.38") },
        { QStringLiteral("color"),
            theme.isSibling() ? QStringLiteral("#000000") : QStringLiteral("#ffffff") },
        { QStringLiteral("margin"), QStringLiteral("0") } };
    // The body style has to be complete before any rule is converted, since its font size is the
    // base for every em size.
    if (overrides.contains(QStringLiteral("body"))) {
        for (const auto &[key, value] : styleFromVariant(overrides.value(QStringLiteral("body"))))
            put(body, key, value);
    }
    // Only a px size counts: "18px" sets 18, while a size in em or percent leaves 16. Text that is
    // no number parses as 0 and falls back to 16 below.
    qreal basePx = 16;
    for (const auto &[key, value] : body) {
        if (key == QLatin1String("font-size") && value.endsWith(QLatin1String("px")))
            basePx = value.chopped(2).toDouble();
    }
    if (basePx <= 0)
        basePx = 16;

    // The list indent of 0 turns off the renderer's own step per list level, so the 15px values
    // alone set the distance.
    QList<std::pair<QString, Style>> rules = {
        { QStringLiteral("a"), { { QStringLiteral("color"), primary } } },
        { QStringLiteral("ul, ol"),
            { { QStringLiteral("padding-left"), QStringLiteral("15px") },
                { QStringLiteral("margin-left"), QStringLiteral("15px") },
                { QStringLiteral("-qt-list-indent"), QStringLiteral("0") } } },
        { QStringLiteral("li"), { { QStringLiteral("margin-bottom"), QStringLiteral("5px") } } },
        { QStringLiteral(".d-none"), { { QStringLiteral("display"), QStringLiteral("none") } } },
        { QStringLiteral(".row>*"), { { QStringLiteral("padding-bottom"), QStringLiteral("30px") } } },
        { QStringLiteral(".h1, h1"), { { QStringLiteral("font-size"), QStringLiteral("1.375em") } } },
        { QStringLiteral(".h2, h2"), { { QStringLiteral("font-size"), QStringLiteral("1.325em") } } },
        { QStringLiteral(".h3, h3"), { { QStringLiteral("font-size"), QStringLiteral("1.3em") } } },
        { QStringLiteral(".h4, h4"), { { QStringLiteral("font-size"), QStringLiteral("1.275em") } } },
        { QStringLiteral(".h5, h5"), { { QStringLiteral("font-size"), QStringLiteral("1.25em") } } },
        { QStringLiteral(".h6, h6"), { { QStringLiteral("font-size"), QStringLiteral("1em") } } },
        { QStringLiteral(".text-align-center"),
            { { QStringLiteral("text-align"), QStringLiteral("center") } } },
        { QStringLiteral(".text-align-right"),
            { { QStringLiteral("text-align"), QStringLiteral("right") } } },
        { QStringLiteral(".text-align-left"), { { QStringLiteral("text-align"), QStringLiteral("left") } } },
        { QStringLiteral(".alert-success"),
            { { QStringLiteral("color"), hex(0xFF005300) },
                { QStringLiteral("background-color"), hex(0xFFCCE8CC) },
                { QStringLiteral("border"), QStringLiteral("1px solid #b3dcb3") } } },
        { QStringLiteral(".alert-info"),
            { { QStringLiteral("color"), hex(0xFF055160) },
                { QStringLiteral("background-color"), hex(0xFFCFF4FC) },
                { QStringLiteral("border"), QStringLiteral("1px solid #b6effb") } } },
        { QStringLiteral(".alert-warning"),
            { { QStringLiteral("color"), hex(0xFF664D03) },
                { QStringLiteral("background-color"), hex(0xFFFFF3CD) },
                { QStringLiteral("border"), QStringLiteral("1px solid #ffecb5") } } },
        { QStringLiteral(".alert-danger"),
            { { QStringLiteral("color"), hex(0xFF842029) },
                { QStringLiteral("background-color"), hex(0xFFF8D7DA) },
                { QStringLiteral("border"), QStringLiteral("1px solid #f5c2c7") } } },
        { QStringLiteral(".text-primary"), { { QStringLiteral("color"), primary } } },
        { QStringLiteral(".text-success"), { { QStringLiteral("color"), hex(0xFF198754) } } },
        { QStringLiteral(".text-info"), { { QStringLiteral("color"), hex(0xFF0DCAF0) } } },
        { QStringLiteral(".text-warning"), { { QStringLiteral("color"), hex(0xFFFFC107) } } },
        { QStringLiteral(".text-danger"), { { QStringLiteral("color"), hex(0xFFDC3545) } } },
    };
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it) {
        if (it.key() == QLatin1String("body"))
            continue;
        // An override replaces the whole style of its entry, so properties it leaves out are lost.
        // Only body is merged property by property, which is why it is skipped here and appended
        // after the loop.
        const Style style = styleFromVariant(it.value());
        bool replaced = false;
        for (auto &rule : rules) {
            if (rule.first == it.key()) {
                rule.second = style;
                replaced = true;
            }
        }
        // Entries match by their full selector text. An override for "h1" does not replace ".h1,
        // h1"; it is appended after it and wins by order where both apply.
        if (!replaced)
            rules.append({ it.key(), style });
    }
    rules.append({ QStringLiteral("body"), body });

    QString css;
    for (const auto &[selector, style] : std::as_const(rules)) {
        Style converted;
        for (const auto &[key, value] : style) {
            // qtKey() gets the full original style, not the part converted so far, so that a
            // margin listed after its padding is seen as well.
            if (safeCss(key) && safeCss(value))
                converted.append({ qtKey(selector, key, style), qtValue(key, value, basePx) });
        }
        // A refused selector takes its whole rule with it, whereas a refused declaration is left
        // out alone.
        if (safeCss(selector))
            css += selector + QStringLiteral(" { ") + styleText(converted) + QStringLiteral(" }\n");
    }
    return css;
}

QString HtmlText::rewrite(const QString &html, const BrandTheme &theme)
{
    // Quoted attribute values are matched as units, so a '>' inside one does not end the tag. What
    // matches neither a tag nor a comment counts as text and is copied.
    static const QRegularExpression tagPattern(
        QStringLiteral(R"re(<(/?)([A-Za-z][A-Za-z0-9]*)((?:"[^"]*"|'[^']*'|[^'">])*)>|<!--.*?-->)re"),
        QRegularExpression::DotMatchesEverythingOption);
    // Element names that cannot be shown as text and must not run: dropped
    // with their content.
    static const QStringList dropped
        = { QStringLiteral("script"), QStringLiteral("style"), QStringLiteral("iframe"),
              QStringLiteral("object"), QStringLiteral("embed"), QStringLiteral("template") };

    struct Open
    {
        QString tag;
        QString closing; // replacement for the end tag
    };
    QList<Open> stack;
    QString out;
    int skipDepth = 0; // > 0 while inside a dropped element
    QString skipTag;
    qsizetype pos = 0;
    auto it = tagPattern.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString between = html.mid(pos, m.capturedStart() - pos);
        pos = m.capturedEnd();
        if (skipDepth == 0)
            out += between;
        if (m.captured(2).isEmpty())
            continue; // a comment
        const bool closing = !m.captured(1).isEmpty();
        const QString tag = m.captured(2).toLower();
        QString attrs = m.captured(3);
        const bool selfClosing = attrs.trimmed().endsWith(QLatin1Char('/'));

        // Only tags named like the dropped element are counted: a hidden div holding another div
        // takes the depth through 1, 2, 1 and 0. The last end tag must be used up here, as the
        // dropped element never went onto the stack.
        if (skipDepth > 0) {
            if (tag == skipTag && !isVoid(tag) && !selfClosing)
                skipDepth += closing ? -1 : 1;
            continue;
        }
        if (closing) {
            // Close up to the matching element; stray end tags are dropped.
            for (qsizetype i = stack.size() - 1; i >= 0; --i) {
                if (stack[i].tag == tag) {
                    // If a "b" holds an unclosed "i", the end of "b" writes both end tags, inner
                    // one first. A later end tag for "i" then finds no entry and writes nothing.
                    while (stack.size() > i) {
                        out += stack.last().closing;
                        stack.removeLast();
                    }
                    break;
                }
            }
            continue;
        }
        // A void or self-closing element is dropped alone; starting a skip for it would swallow
        // the text that follows.
        if (dropped.contains(tag) || (hasClass(attrs, QStringLiteral("d-none")))) {
            if (!isVoid(tag) && !selfClosing) {
                skipDepth = 1;
                skipTag = tag;
            }
            continue;
        }
        // Event handler attributes are never kept.
        static const QRegularExpression handlers(
            QStringLiteral(R"re(\s+on[a-z]+\s*=\s*("[^"]*"|'[^']*'|[^\s>]+))re"),
            QRegularExpression::CaseInsensitiveOption);
        attrs.remove(handlers);

        if (tag == QLatin1String("img")) {
            const QString src = attributeValue(attrs, QStringLiteral("src")).trimmed();
            const QString cached = cachedImageSource(src);
            if (cached.isEmpty())
                continue;
            QString extra;
            for (const QString &dim : { QStringLiteral("width"), QStringLiteral("height") }) {
                const QString v = attributeValue(attrs, dim);
                // toInt() gives 0 for "50%" or "120px", so only plain positive numbers are kept as
                // a size.
                if (!v.isEmpty() && v.toInt() > 0)
                    extra += QStringLiteral(" %1=\"%2\"").arg(dim).arg(v.toInt());
            }
            // Both values go into one arg() call, which fills them in a single pass. The encoded
            // address holds sequences such as "%2F", and a second, chained arg() would take their
            // "%2" for its place marker.
            out += QStringLiteral("<img src=\"%1\" style=\"vertical-align: bottom\"%2>")
                       .arg(htmlEscapeAttr(cached), extra);
            continue;
        }
        if (hasClass(attrs, QStringLiteral("alert")) && !isVoid(tag)) {
            // Qt draws borders, padding and backgrounds on table cells only.
            const AlertLook look = alertLook(classesOf(attrs), theme);
            // Qt paints a table's background over its margin too, so the gap
            // under an alert is a spacer line instead of a margin.
            const QString close = QStringLiteral("</td></tr></table><p style=\"margin: 0; font-size: 12px; "
                                                 "line-height: 100%\">&nbsp;</p>");
            out += QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"16\" border=\"1\" "
                                  "style=\"border-style: solid; border-color: %1; border-collapse: collapse; "
                                  "background-color: %2\"><tr><td style=\"color: %3\">")
                       .arg(look.border, look.background, look.text);
            // The entry keeps the original tag name, so the end tag of an alert div finds it but
            // writes the end of the table. The element's own attributes are not carried over.
            if (selfClosing)
                out += close;
            else
                stack.append({ tag, close });
            continue;
        }
        out += QLatin1Char('<') + tag + attrs + QLatin1Char('>');
        if (!isVoid(tag) && !selfClosing)
            stack.append({ tag, QStringLiteral("</") + tag + QLatin1Char('>') });
    }
    // If a dropped element is never closed, the rest of the text is dropped with it.
    if (skipDepth == 0)
        out += html.mid(pos);
    // Elements still open are closed innermost first, before prepare() adds the end tags of body
    // and html.
    while (!stack.isEmpty()) {
        out += stack.last().closing;
        stack.removeLast();
    }
    return out;
}

QString HtmlText::prepare(const QString &html, const BrandTheme &theme, const QVariantMap &overrides)
{
    return QStringLiteral("<html><head><style>") + styleSheet(theme, overrides)
        + QStringLiteral("</style></head><body>") + rewrite(html, theme) + QStringLiteral("</body></html>");
}

QVariantMap HtmlText::mergeOverrides(const QVariantMap &styleOverrides, const QVariantMap &bodyStyle)
{
    QVariantMap merged = styleOverrides;
    QVariantMap body;
    // The body entry may be a string or a map; either way it ends as a map, so each property has
    // one value. "color: red" here and a blue `color` in `bodyStyle` give blue.
    for (const auto &[key, value] : styleFromVariant(styleOverrides.value(QStringLiteral("body"))))
        body.insert(key, value);
    for (auto it = bodyStyle.constBegin(); it != bodyStyle.constEnd(); ++it)
        body.insert(it.key(), it.value());
    merged.insert(QStringLiteral("body"), body);
    return merged;
}

bool HtmlText::isOpenableLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // A mail link has no host; its recipient is the path, so that is what must not be empty.
    // Relative links and other schemes fail the test below.
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QString HtmlText::cachedImageSource(const QString &src)
{
    if (src.isEmpty())
        return {};
    const QUrl url(src);
    const QString scheme = url.scheme().toLower();
    // Encoding the whole address turns its ':' and '/' into "%3A" and "%2F", so it stands as one
    // piece behind the prefix. HtmlDocument::networkImageUrl() undoes this and needs the same
    // prefix.
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return QStringLiteral("image://netimage/") + QString::fromLatin1(QUrl::toPercentEncoding(src));
    return {};
}
