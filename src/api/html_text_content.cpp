/*
 * Turns HTML into its text the way an HTML tokenizer reads it, dropping tags and comments and
 * decoding character references. htmlTextContent walks the input with a single index; the helpers
 * for tags, comments and references take a position, consume one construct and return the index
 * after it. After a start tag, modeAfter chooses how the content is read, because elements such as
 * title, style and script hold no tags. No element tree is built, and the text of script and style
 * elements stays in the result.
 */
#include "api/html_text_content.h"

#include "api/html_entities.h"

namespace {
bool isAsciiAlpha(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Gives -1 for anything that is not a hex digit, which ends the digit loop in decodeReferenceAt.
int hexValue(QChar c)
{
    if (isDigit(c))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

// A character that may be part of a reference's name.
bool isNameChar(QChar c)
{
    // Lists what ends a name, not what may be in one. Letters outside ASCII pass as well, and
    // namedReference turns such names down.
    return !(c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\f')
        || c == QLatin1Char(' ') || c == QLatin1Char('<') || c == QLatin1Char('&') || c == QLatin1Char('#')
        || c == QLatin1Char(';'));
}

std::optional<QString> namedReference(QStringView name)
{
    // Checked before the conversion, since toLatin1 cannot hold characters above U+00FF and the
    // lookup would see an altered name.
    for (const QChar c : name)
        if (c.unicode() > 0x7f)
            return std::nullopt;
    const QByteArray latin = name.toLatin1();
    return htmlNamedReference(QLatin1StringView(latin));
}

QString numericText(char32_t code)
{
    // The remapped codes are asked for first, so a code in that table never reaches the tests
    // below. Surrogates and values past the last code point give U+FFFD, while dropped codes give
    // an empty text.
    if (const auto mapped = htmlNumericReferenceOverride(code))
        return *mapped;
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return QString(QChar::ReplacementCharacter);
    if (htmlNumericReferenceIsDropped(code))
        return {};
    return QString::fromUcs4(&code, 1);
}

// Decodes the reference that starts with the "&" at `at`; appends its text
// (or the "&" alone) and returns the index after what it consumed.
qsizetype decodeReferenceAt(QStringView text, qsizetype at, QString &out)
{
    const qsizetype n = text.size();
    qsizetype i = at + 1;
    if (i < n && text[i] == QLatin1Char('#')) {
        const bool hex = i + 1 < n && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'));
        // For "&#x41;" at 0, i is 1 and the digits start at 3. They give 65, the ";" is consumed,
        // "A" is appended and 6 is returned.
        qsizetype j = i + (hex ? 2 : 1);
        const qsizetype digitsStart = j;
        // Once above 0x10FFFF the value is frozen while the remaining digits are still consumed,
        // so a long run cannot wrap round to a valid code. The largest value reached is 0x10FFFF *
        // 16 + 15, which fits in 32 bits.
        char32_t code = 0;
        for (; j < n; ++j) {
            const int d = hex ? hexValue(text[j]) : (isDigit(text[j]) ? text[j].unicode() - '0' : -1);
            if (d < 0)
                break;
            // Past the last code point the value only needs to stay out of range.
            code = code > 0x10FFFF ? code : code * (hex ? 16 : 10) + char32_t(d);
        }
        // Without digits only the "&" is consumed, and "#" or "#x" is then read as ordinary text.
        if (j == digitsStart) {
            out += QLatin1Char('&');
            return at + 1;
        }
        if (j < n && text[j] == QLatin1Char(';'))
            ++j;
        out += numericText(code);
        return j;
    }

    // The limit also bounds the lookups below: a long run of letters after "&" is not tried at its
    // full length.
    const qsizetype limit = qMin(n, i + htmlNamedReferenceMaxLength());
    qsizetype j = i;
    while (j < limit && isNameChar(text[j]))
        ++j;
    if (j == i) {
        out += QLatin1Char('&');
        return at + 1;
    }
    if (j < n && text[j] == QLatin1Char(';'))
        ++j;
    // The whole name first, then its longest known beginning (a reference
    // written without its ";" is still read, as browsers do in text).
    for (qsizetype end = j; end > i + 1 || (end == j && end > i); --end) {
        // For "&ampx" the tries are "ampx" and then "amp", which is known, so the index of "x" is
        // returned. A single character is tried only when it is the whole name.
        if (const auto value = namedReference(text.mid(i, end - i))) {
            out += *value;
            return end;
        }
    }
    out += QLatin1Char('&');
    return at + 1;
}

bool isTagSpace(QChar c)
{
    // CR counts as well: the input stream reads it as a line feed.
    return c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\f')
        || c == QLatin1Char('\r') || c == QLatin1Char(' ');
}

// How the text after a start tag is read until its end tag.
enum class TextMode { Data, RcData, RawText, ScriptData, PlainText };

// RcData decodes references but sees no tags, RawText and ScriptData are copied as written, and
// PlainText runs to the end of the input. Names are compared whole, without regard to case.
TextMode modeAfter(QStringView name)
{
    const auto is
        = [name](const char *tag) { return name.compare(QLatin1String(tag), Qt::CaseInsensitive) == 0; };
    if (is("title") || is("textarea"))
        return TextMode::RcData;
    if (is("style") || is("xmp") || is("iframe") || is("noembed") || is("noframes"))
        return TextMode::RawText;
    if (is("script"))
        return TextMode::ScriptData;
    if (is("plaintext"))
        return TextMode::PlainText;
    return TextMode::Data;
}

// The index after the tag whose name starts at `at` (just past "<" or "</"),
// its name in `name`; the end of the text when the tag is cut off (such a
// tag is dropped whole). Quotes count only around attribute values.
qsizetype skipTag(QStringView html, qsizetype at, QStringView *name)
{
    enum class State {
        Name,
        BeforeAttrName,
        AttrName,
        AfterAttrName,
        BeforeValue,
        DoubleQuoted,
        SingleQuoted,
        Unquoted,
        AfterQuoted,
        SelfClosing
    };
    const qsizetype n = html.size();
    State state = State::Name;
    qsizetype j = at;
    // Each step either advances j or changes the state and lets the new state read the same
    // character again. For `<a t=">">x` with at = 1, the value opens at 5, its closing quote is
    // found at 7, and the ">" at 8 ends the tag, so 9 is returned.
    while (j < n) {
        const QChar c = html[j];
        switch (state) {
        case State::Name:
            if (isTagSpace(c) || c == QLatin1Char('/') || c == QLatin1Char('>')) {
                *name = html.mid(at, j - at);
                if (c == QLatin1Char('>'))
                    return j + 1;
                state = c == QLatin1Char('/') ? State::SelfClosing : State::BeforeAttrName;
            }
            ++j;
            continue;
        case State::BeforeAttrName:
            if (isTagSpace(c)) {
                ++j;
            } else if (c == QLatin1Char('/') || c == QLatin1Char('>')) {
                // Not consumed: AfterAttrName decides what "/" and ">" mean.
                state = State::AfterAttrName;
            } else {
                // "=" here starts a name of its own.
                state = State::AttrName;
                ++j;
            }
            continue;
        case State::AttrName:
            if (isTagSpace(c) || c == QLatin1Char('/') || c == QLatin1Char('>')) {
                state = State::AfterAttrName;
            } else {
                if (c == QLatin1Char('='))
                    state = State::BeforeValue;
                ++j;
            }
            continue;
        case State::AfterAttrName:
            if (c == QLatin1Char('>'))
                return j + 1;
            if (c == QLatin1Char('/'))
                state = State::SelfClosing;
            else if (c == QLatin1Char('='))
                state = State::BeforeValue;
            else if (!isTagSpace(c)) {
                state = State::AttrName;
                continue;
            }
            ++j;
            continue;
        case State::BeforeValue:
            if (c == QLatin1Char('>'))
                return j + 1;
            if (c == QLatin1Char('"'))
                state = State::DoubleQuoted;
            else if (c == QLatin1Char('\''))
                state = State::SingleQuoted;
            else if (!isTagSpace(c)) {
                state = State::Unquoted;
                continue;
            }
            ++j;
            continue;
        case State::DoubleQuoted:
        case State::SingleQuoted: {
            // Jumps to the matching quote, so a ">" or the other kind of quote inside the value
            // does not end the tag. Without a closing quote the rest of the input belongs to the
            // tag.
            const qsizetype close
                = html.indexOf(state == State::DoubleQuoted ? QLatin1Char('"') : QLatin1Char('\''), j);
            if (close < 0)
                return n;
            state = State::AfterQuoted;
            j = close + 1;
            continue;
        }
        case State::Unquoted:
            // Only a space or ">" ends an unquoted value; a "/" is part of it, as in `<a
            // href=x/>`.
            if (c == QLatin1Char('>'))
                return j + 1;
            if (isTagSpace(c))
                state = State::BeforeAttrName;
            ++j;
            continue;
        case State::AfterQuoted:
        case State::SelfClosing:
            if (c == QLatin1Char('>'))
                return j + 1;
            if (state == State::AfterQuoted && (isTagSpace(c) || c == QLatin1Char('/'))) {
                state = c == QLatin1Char('/') ? State::SelfClosing : State::BeforeAttrName;
                ++j;
            } else {
                // A "/" without ">" after it has no effect, and an attribute may follow a closing
                // quote without a space, as in `a="1"b`. Either way the character is read again as
                // the start of an attribute.
                state = State::BeforeAttrName;
            }
            continue;
        }
    }
    // A tag cut off within its name still reports what there is of it, so `name` is set on every
    // return.
    if (state == State::Name)
        *name = html.mid(at);
    return n;
}

// The index after a comment whose "<!--" ends just before `at`. HTML closes
// it at once with ">" or "->", else at the first "-->" or "--!>".
qsizetype skipComment(QStringView html, qsizetype at)
{
    const qsizetype n = html.size();
    if (at < n && html[at] == QLatin1Char('>'))
        return at + 1;
    if (html.mid(at, 2) == QLatin1String("->"))
        return at + 2;
    // Moves from dash to dash, so extra dashes do no harm: in "--->" the first dash fails both
    // tests and the second starts "-->".
    for (qsizetype k = html.indexOf(QLatin1Char('-'), at); k >= 0;
         k = html.indexOf(QLatin1Char('-'), k + 1)) {
        if (html.mid(k, 3) == QLatin1String("-->"))
            return k + 3;
        if (html.mid(k, 4) == QLatin1String("--!>"))
            return k + 4;
    }
    return n;
}

// A bogus comment ("<?...", "<!x...", "</ x...", also a doctype) ends at the first ">".
qsizetype skipBogusComment(QStringView html, qsizetype at)
{
    const qsizetype end = html.indexOf(QLatin1Char('>'), at);
    return end < 0 ? html.size() : end + 1;
}

// Whether "</" + `name` + a space, "/" or ">" starts at `at`.
bool isEndTagOf(QStringView html, qsizetype at, QStringView name)
{
    // The bound is tested first, which keeps the indexing below inside the text. An end tag cut
    // off right after its name does not count, and neither does "</titlex>" for title.
    const qsizetype after = at + 2 + name.size();
    return after < html.size() && html[at] == QLatin1Char('<') && html[at + 1] == QLatin1Char('/')
        && html.mid(at + 2, name.size()).compare(name, Qt::CaseInsensitive) == 0
        && (isTagSpace(html[after]) || html[after] == QLatin1Char('/') || html[after] == QLatin1Char('>'));
}

// Where the text of a raw-text or RCDATA element ends: the "<" of its end tag, or the end.
qsizetype rawTextEnd(QStringView html, qsizetype at, QStringView name)
{
    // Any other "<" is passed over: the text of `<title>a<b>c</title>` is "a<b>c".
    for (qsizetype k = html.indexOf(QLatin1Char('<'), at); k >= 0; k = html.indexOf(QLatin1Char('<'), k + 1))
        if (isEndTagOf(html, k, name))
            return k;
    return html.size();
}

qsizetype asciiLettersFrom(QStringView html, qsizetype at)
{
    while (at < html.size() && isAsciiAlpha(html[at]))
        ++at;
    return at;
}

// Where a script's text ends. Inside "<!--" a "<script" opens a nested
// script whose "</script" does not end the outer one, until "-->".
qsizetype scriptTextEnd(QStringView html, qsizetype at)
{
    static const QString script = QStringLiteral("script");
    enum class State { Normal, Escaped, DoubleEscaped };
    const qsizetype n = html.size();
    State state = State::Normal;
    // Length of the run of dashes just read. Other characters reset it, so a ">" leaves the
    // comment only after at least two dashes.
    int dashes = 0;
    // Whether the letters in [from, to) are exactly "script" and a space, "/" or ">" follows;
    // "<scripts>" therefore changes no state.
    const auto followsName = [&](qsizetype from, qsizetype to) {
        return to < n && html.mid(from, to - from).compare(script, Qt::CaseInsensitive) == 0
            && (isTagSpace(html[to]) || html[to] == QLatin1Char('/') || html[to] == QLatin1Char('>'));
    };
    qsizetype k = at;
    // In `<!--<script></script>--></script>` the state becomes Escaped at 0 and DoubleEscaped at
    // 4, returns to Escaped at 12 and to Normal at 23, and the end tag at 24 ends the script.
    while (k < n) {
        const QChar c = html[k];
        if (c == QLatin1Char('-') && state != State::Normal) {
            ++dashes;
            ++k;
            continue;
        }
        if (c == QLatin1Char('>') && dashes >= 2) {
            state = State::Normal;
            dashes = 0;
            ++k;
            continue;
        }
        dashes = 0;
        if (c != QLatin1Char('<')) {
            ++k;
            continue;
        }
        // Normal and Escaped both end here, so an unclosed "<!--" does not by itself hide the end
        // tag.
        if (state != State::DoubleEscaped && isEndTagOf(html, k, script))
            return k;
        if (state == State::Normal) {
            if (html.mid(k, 4) == QLatin1String("<!--")) {
                state = State::Escaped;
                // The dashes of "<!--" itself count, so "<!-->" is closed by its own ">".
                dashes = 2;
                k += 4;
                continue;
            }
        } else if (state == State::Escaped) {
            const qsizetype end = asciiLettersFrom(html, k + 1);
            if (followsName(k + 1, end))
                state = State::DoubleEscaped;
            // Goes on at the character that ended the letters, so a "-" or "<" there is still
            // examined.
            k = qMax(end, k + 1);
            continue;
        } else if (k + 1 < n && html[k + 1] == QLatin1Char('/')) {
            const qsizetype end = asciiLettersFrom(html, k + 2);
            if (followsName(k + 2, end))
                state = State::Escaped;
            k = qMax(end, k + 2);
            continue;
        }
        ++k;
    }
    return n;
}
} // namespace

QString decodeHtmlReferences(QStringView text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype amp = text.indexOf(QLatin1Char('&'), i);
        if (amp < 0) {
            out += text.mid(i);
            break;
        }
        out += text.mid(i, amp - i);
        // At least the "&" is consumed, so the loop moves on. Decoded text is not scanned again:
        // "&amp;lt;" gives "&lt;", not "<".
        i = decodeReferenceAt(text, amp, out);
    }
    return out;
}

QString htmlTextContent(QStringView html)
{
    QString out;
    out.reserve(html.size());
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype mark = [&] {
            for (qsizetype k = i; k < n; ++k)
                if (html[k] == QLatin1Char('<') || html[k] == QLatin1Char('&'))
                    return k;
            return n;
        }();
        // Everything up to the next "<" or "&" is plain text and is copied in one piece.
        out += html.mid(i, mark - i);
        i = mark;
        if (i >= n)
            break;
        if (html[i] == QLatin1Char('&')) {
            i = decodeReferenceAt(html, i, out);
            continue;
        }
        // A "<" at the end, or before anything but a letter, "!", "/" or "?", is text.
        const QChar next = i + 1 < n ? html[i + 1] : QChar();
        if (isAsciiAlpha(next)) {
            QStringView name;
            i = skipTag(html, i + 1, &name);
            if (i >= n)
                break;
            const TextMode mode = modeAfter(name);
            if (mode == TextMode::Data)
                continue;
            if (mode == TextMode::PlainText) {
                out += html.mid(i);
                break;
            }
            const qsizetype end
                = mode == TextMode::ScriptData ? scriptTextEnd(html, i) : rawTextEnd(html, i, name);
            // "a&amp;b" becomes "a&b" in a title but is kept as written in a style or script.
            if (mode == TextMode::RcData)
                out += decodeHtmlReferences(html.mid(i, end - i));
            else
                out += html.mid(i, end - i);
            // `end` is the "<" of the end tag, so its name starts at i + 2 and skipTag removes the
            // whole tag. If no end tag was found, i is n and the outer loop stops.
            i = end;
            if (i < n)
                i = skipTag(html, i + 2, &name);
        } else if (next == QLatin1Char('!')) {
            // The two characters after "<!" tell a comment from a doctype and the like.
            // skipComment has to start right after "<!--" to see the short forms "<!-->" and
            // "<!--->".
            i = html.mid(i + 2, 2) == QLatin1String("--") ? skipComment(html, i + 4)
                                                          : skipBogusComment(html, i + 2);
        } else if (next == QLatin1Char('?')) {
            i = skipBogusComment(html, i + 1);
        } else if (next == QLatin1Char('/')) {
            const QChar after = i + 2 < n ? html[i + 2] : QChar();
            // A "</" that ends the input is text, whereas "</a" cut off there is dropped as a tag.
            if (i + 2 >= n) {
                out += QLatin1String("</");
                i = n;
            } else if (isAsciiAlpha(after)) {
                QStringView name;
                i = skipTag(html, i + 2, &name);
            } else if (after == QLatin1Char('>')) {
                // "</>" has no name and gives no text.
                i += 3;
            } else {
                i = skipBogusComment(html, i + 2);
            }
        } else {
            // Only the "<" is consumed and the next character is read afresh, so "a<&amp;" gives
            // "a<&". A "<" at the very end also lands here, because `next` is then a null
            // character.
            out += QLatin1Char('<');
            ++i;
        }
    }
    return out;
}
