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
    return !(c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\f')
        || c == QLatin1Char(' ') || c == QLatin1Char('<') || c == QLatin1Char('&') || c == QLatin1Char('#')
        || c == QLatin1Char(';'));
}

std::optional<QString> namedReference(QStringView name)
{
    for (const QChar c : name)
        if (c.unicode() > 0x7f)
            return std::nullopt;
    const QByteArray latin = name.toLatin1();
    return htmlNamedReference(QLatin1StringView(latin));
}

QString numericText(char32_t code)
{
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
        qsizetype j = i + (hex ? 2 : 1);
        const qsizetype digitsStart = j;
        char32_t code = 0;
        for (; j < n; ++j) {
            const int d = hex ? hexValue(text[j]) : (isDigit(text[j]) ? text[j].unicode() - '0' : -1);
            if (d < 0)
                break;
            // Past the last code point the value only needs to stay out of range.
            code = code > 0x10FFFF ? code : code * (hex ? 16 : 10) + char32_t(d);
        }
        if (j == digitsStart) {
            out += QLatin1Char('&');
            return at + 1;
        }
        if (j < n && text[j] == QLatin1Char(';'))
            ++j;
        out += numericText(code);
        return j;
    }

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
        if (const auto value = namedReference(text.mid(i, end - i))) {
            out += *value;
            return end;
        }
    }
    out += QLatin1Char('&');
    return at + 1;
}

// The index after the tag (or comment) that starts with the "<" at `at`, or
// -1 when no markup starts there.
qsizetype skipMarkupAt(QStringView html, qsizetype at)
{
    const qsizetype n = html.size();
    if (html.mid(at, 4) == QLatin1String("<!--")) {
        const qsizetype end = html.indexOf(QLatin1String("-->"), at + 4);
        return end < 0 ? n : end + 3;
    }
    if (at + 1 >= n)
        return -1;
    const QChar next = html[at + 1];
    if (!isAsciiAlpha(next) && next != QLatin1Char('/') && next != QLatin1Char('!')
        && next != QLatin1Char('?'))
        return -1;
    QChar quote;
    bool afterEquals = false;
    for (qsizetype j = at + 1; j < n; ++j) {
        const QChar c = html[j];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('>'))
            return j + 1;
        if (afterEquals && (c == QLatin1Char('"') || c == QLatin1Char('\''))) {
            quote = c;
            afterEquals = false;
        } else if (c == QLatin1Char('=')) {
            afterEquals = true;
        } else if (!c.isSpace()) {
            afterEquals = false;
        }
    }
    // A tag cut off by the end of the text is dropped whole.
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
        i = decodeReferenceAt(text, amp, out);
    }
    return out;
}

QString htmlTextContent(QStringView html)
{
    QString out;
    out.reserve(html.size());
    qsizetype i = 0;
    const qsizetype n = html.size();
    while (i < n) {
        const QChar c = html[i];
        if (c == QLatin1Char('<')) {
            const qsizetype end = skipMarkupAt(html, i);
            if (end >= 0) {
                i = end;
                continue;
            }
        } else if (c == QLatin1Char('&')) {
            i = decodeReferenceAt(html, i, out);
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}
