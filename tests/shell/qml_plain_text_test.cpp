/*
 * Reads the QML that ships in the resources as plain text and fails when a text element could
 * render a foreign value as markup, then checks at run time that the QML engine fetches nothing
 * from an unlisted host. The static half masks strings and comments, splits each file into
 * objects, and works out which component names are texts by following them back to Text or Label.
 * A binding then counts as a fault if it is neither a literal nor plain, by its own format or by
 * its type's. A second test feeds the reader a small sample, so that a blind reader can't pass as
 * a faultless program.
 */
#include "shell/controls/qml_network_factory.h"
#include "tests/shell/html_image_server.h"
#include "tests/support/qml_harness.h"
#include "tests/support/task_wait.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// One object of a QML file: its type, where it starts and the properties
// written directly inside it (name -> expression, as written).
struct QmlObject
{
    // Holds just the part after the last dot, so "Controls.Label" is kept as "Label" and an import
    // alias can't hide a text type.
    QString type;
    // Counted from 1, at the opening brace, which is the line a fault report gives.
    int line = 0;
    bool isRoot = false;
    QString inlineName; // "X" for "component X: Type { ... }"
    QHash<QString, QString> properties;
};

// Blanks comments (and the insides of strings unless kept), keeping every
// offset, so the structure can be read without being misled by either.
QString structureOnly(const QString &source, bool keepStrings = false)
{
    // All edits go to this copy while the scan reads the source, so a character already blanked
    // can't change how the rest is read. Length and newlines stay the same, which lets a position
    // found in one masked form be used in another.
    QString out = source;
    const qsizetype n = source.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = source.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
            qsizetype j = i + 1;
            while (j < n && source.at(j) != c) {
                // An escape takes two characters, so the quote in \" doesn't end the string. An
                // unterminated string runs to the end of the source and ends the scan.
                if (source.at(j) == QLatin1Char('\\'))
                    ++j;
                else if (!keepStrings && source.at(j) != QLatin1Char('\n'))
                    out[j] = QLatin1Char('x');
                ++j;
            }
            i = j + 1;
        } else if (source.mid(i, 2) == QLatin1String("//")) {
            for (; i < n && source.at(i) != QLatin1Char('\n'); ++i)
                out[i] = QLatin1Char(' ');
        } else if (source.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = source.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            for (; i < stop; ++i)
                if (source.at(i) != QLatin1Char('\n'))
                    out[i] = QLatin1Char(' ');
        } else {
            ++i;
        }
    }
    return out;
}

// The objects of one file. The expression of a property is taken as
// written (strings intact) up to the end of its line or a ";".
QList<QmlObject> readObjects(const QString &source)
{
    // Two masks of equal length: structure is matched on the first, where a brace or ";" inside a
    // string is already an x, and values are cut from the second at the same offsets.
    const QString shape = structureOnly(source);
    const QString written = structureOnly(source, true);
    static const QRegularExpression property(
        QStringLiteral(R"(\G[ \t]*([a-z_][A-Za-z0-9_.]*)[ \t]*:[ \t]*([^\n;]*))"));
    QList<QmlObject> done;
    // One entry for each open brace. An empty entry marks a block that isn't an object, such as a
    // function body, so its closing brace pairs up correctly and its lines aren't read as
    // properties.
    QList<std::optional<QmlObject>> open;
    const qsizetype n = shape.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = shape.at(i);
        if (c == QLatin1Char('{')) {
            // Walks back from the brace over white space and then over a dotted word, which is the
            // type name if this is an object.
            qsizetype k = i - 1;
            while (k >= 0 && shape.at(k).isSpace())
                --k;
            const qsizetype end = k + 1;
            while (k >= 0
                && (shape.at(k).isLetterOrNumber() || shape.at(k) == QLatin1Char('_')
                    || shape.at(k) == QLatin1Char('.')))
                --k;
            const QString word = shape.mid(k + 1, end - k - 1);
            qsizetype before = k;
            while (before >= 0
                && (shape.at(before) == QLatin1Char(' ') || shape.at(before) == QLatin1Char('\t')))
                --before;
            // A capital alone isn't enough: the word must also start a line or follow one of these
            // signs. "contentItem: Text {" passes through the colon, while "function f() {" yields
            // an empty word and "Behavior on x {" a lower-case one.
            const bool isObject = !word.isEmpty() && word.at(0).isUpper()
                && (before < 0 || QStringLiteral("\n{;:}").contains(shape.at(before)));
            if (!isObject) {
                open.append(std::nullopt);
                continue;
            }
            QmlObject object;
            object.type = word.section(QLatin1Char('.'), -1);
            object.line = int(shape.left(i).count(QLatin1Char('\n'))) + 1;
            object.isRoot = open.isEmpty();
            static const QRegularExpression inlineComponent(
                QStringLiteral(R"(component\s+([A-Z]\w*)\s*:\s*$)"));
            // Looks at the line up to the type name. For "component Shade: Text {" that is
            // "component Shade: ", which gives the name Shade.
            const qsizetype lineStart = shape.lastIndexOf(QLatin1Char('\n'), k) + 1;
            const auto m = inlineComponent.match(shape.mid(lineStart, k + 1 - lineStart));
            if (m.hasMatch())
                object.inlineName = m.captured(1);
            open.append(object);
        } else if (c == QLatin1Char('}')) {
            if (!open.isEmpty()) {
                // Objects are added when they close, so children come before their parent and the
                // root comes last.
                if (open.last())
                    done.append(*open.last());
                open.removeLast();
            }
        } else if (!open.isEmpty() && open.last()
            && (i == 0 || QStringLiteral("\n{;").contains(shape.at(i - 1)))) {
            // Tried just where a statement can begin, after a newline, "{" or ";", and \G pins the
            // match to that spot. Names with a capital first letter, such as "Layout.fillWidth",
            // don't match, nor do declarations like "property int x: 1".
            const auto m = property.match(shape, i);
            if (m.hasMatch()) {
                QString value = written.mid(m.capturedStart(2), m.capturedLength(2)).trimmed();
                // In a one-line object the value runs on into the closing brace: "Text { text: a.b
                // }" captures "a.b }", which becomes "a.b".
                while (value.endsWith(QLatin1Char('}')))
                    value.chop(1);
                open.last()->properties.insert(m.captured(1), value.trimmed());
            }
        }
    }
    return done;
}

// The whole expression must be one quoted string or one number. "{" + state.x begins with a
// literal but isn't one, and neither is a template string in backticks.
bool isLiteral(const QString &expression)
{
    static const QRegularExpression literal(
        QStringLiteral(R"(\A(?:"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'|-?[0-9.]+)\z)"));
    return literal.match(expression).hasMatch();
}

// An empty format gives false here, so callers deal with a missing textFormat first and fall back
// on what the type inherits.
bool isPlain(const QString &format)
{
    // A copy of another checked text's format (a shadow under a text).
    static const QRegularExpression copied(QStringLiteral(R"(\A[a-z_]\w*\.textFormat\z)"));
    return format == QLatin1String("Text.PlainText") || copied.match(format).hasMatch();
}

// Every QML file the program ships.
QHash<QString, QString> shippedQml()
{
    QHash<QString, QString> files;
    QDirIterator it(QStringLiteral(":/qt/qml/Korvinet"), { QStringLiteral("*.qml") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.insert(path, QString::fromUtf8(file.readAll()));
    }
    return files;
}

} // namespace

// Text and Label render markup unless told otherwise: every one that shows
// a value from elsewhere (server, translations, state) shows it as plain
// text. Only the HtmlText view renders markup, with its own picture rules.
TEST(QmlPlainText, EveryTextOfAValueIsPlain)
{
    const QHash<QString, QString> files = shippedQml();
    // Guards against a wrong resource path: with no files, the fault list would be empty and the
    // test would pass without looking at anything.
    ASSERT_GT(files.size(), 50);
    QHash<QString, QList<QmlObject>> objects;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        objects.insert(it.key(), readObjects(it.value()));

    // Text types: Text, Label, and the components made of one (files, and
    // inline components under "<file>#<name>", seen in their file only),
    // each with whether it is plain at its root.
    QHash<QString, bool> textTypes { { QStringLiteral("Text"), false }, { QStringLiteral("Label"), false } };
    const auto typeKey = [&textTypes](const QString &file, const QString &type) {
        const QString local = file + QLatin1Char('#') + type;
        return textTypes.contains(local) ? local : type;
    };
    // Files come in hash order, so a component may be met before the one it builds on. If A.qml
    // has a B at its root and B.qml a Text, the first pass may learn just B and the next one A.
    // Each name is inserted once, so the passes end when one adds nothing.
    for (bool grew = true; grew;) {
        grew = false;
        for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
            for (const QmlObject &object : it.value()) {
                QString name;
                if (!object.inlineName.isEmpty())
                    name = it.key() + QLatin1Char('#') + object.inlineName;
                else if (object.isRoot)
                    name = it.key().section(QLatin1Char('/'), -1).chopped(4);
                // The file's base name without ".qml" is the type name other files use.
                const QString base = typeKey(it.key(), object.type);
                if (name.isEmpty() || textTypes.contains(name) || !textTypes.contains(base))
                    continue;
                const QString format = object.properties.value(QStringLiteral("textFormat"));
                // A component without a format of its own takes over the base's answer, so
                // plainness passes down a chain of components until one sets textFormat itself.
                textTypes.insert(name, format.isEmpty() ? textTypes.value(base) : isPlain(format));
                grew = true;
            }
        }
    }
    // A component known to be built on a text must have been found, which shows that the passes
    // above really got past Text and Label.
    ASSERT_TRUE(textTypes.contains(QStringLiteral("StruckText")));

    QStringList faults;
    int checked = 0;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        for (const QmlObject &object : it.value()) {
            const QString type = typeKey(it.key(), object.type);
            if (!textTypes.contains(type))
                continue;
            const QString format = object.properties.value(QStringLiteral("textFormat"));
            const QString where = QStringLiteral("%1:%2 %3").arg(it.key()).arg(object.line).arg(object.type);
            // An explicit markup format is a fault even when no text is set here, since the text
            // may be given by whoever uses the component.
            if (!format.isEmpty() && !isPlain(format)) {
                faults << where + QStringLiteral(" renders markup (") + format + QStringLiteral(")");
                continue;
            }
            if (!object.properties.contains(QStringLiteral("text")))
                continue;
            ++checked;
            const QString text = object.properties.value(QStringLiteral("text"));
            // A format on the object itself has passed the test above, so it counts as plain.
            // Without one the type decides: a bare Text is not plain, so "text: state.name" in it
            // is a fault and "text: \"OK\"" is not.
            const bool plain = format.isEmpty() ? textTypes.value(type) : true;
            if (!isLiteral(text) && !plain)
                faults << where + QStringLiteral(" shows ") + text.left(60) + QStringLiteral(" with markup");
        }
    }
    // A floor on the number of texts examined, so a reader that stops recognising bindings fails
    // here.
    EXPECT_GT(checked, 200);
    // Hash order differs between runs; sorting keeps the report stable.
    faults.sort();
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " texts:\n"
                                  << faults.join(QLatin1Char('\n')).toStdString();
}

// The reader itself: what it must see as a fault and what not.
TEST(QmlPlainText, TheReaderSeesBindingsFormatsAndComponents)
{
    const QString source = QStringLiteral(R"(import QtQuick
// Text { text: commented.out }
Item {
    component Shade: Text { textFormat: Text.PlainText }
    Text { text: "a { literal }"; color: "red" }
    Text {
        text: state.value /* Text { text: x } */
        textFormat: Text.PlainText
    }
    Label { text: state.other }
    Text { text: "{" + state.x }
}
)");
    const QList<QmlObject> objects = readObjects(source);
    // Five texts and the Item around them. The commented-out ones must not add to the count, and
    // the brace inside a string must not open a block.
    ASSERT_EQ(objects.size(), 6);
    QHash<QString, QString> textsByLine;
    for (const QmlObject &object : objects)
        if (object.properties.contains(QStringLiteral("text")))
            textsByLine.insert(QString::number(object.line), object.properties.value(QStringLiteral("text")));
    EXPECT_EQ(textsByLine.value("5"), QStringLiteral("\"a { literal }\""));
    EXPECT_TRUE(isLiteral(textsByLine.value("5")));
    // The trailing comment is blanked in the string-keeping mask too, and the spaces left behind
    // are trimmed.
    EXPECT_EQ(textsByLine.value("6"), QStringLiteral("state.value"));
    EXPECT_EQ(textsByLine.value("10"), QStringLiteral("state.other"));
    EXPECT_FALSE(isLiteral(textsByLine.value("11")));
    EXPECT_EQ(objects.first().inlineName, QStringLiteral("Shade"));
    EXPECT_EQ(objects.last().type, QStringLiteral("Item"));
    EXPECT_TRUE(objects.last().isRoot);
}

// The second wall: whatever a view names by address, the engine fetches
// only from the hosts server texts may name pictures from.
TEST(QmlNetwork, TheEngineFetchesOnlyFromListedHosts)
{
    ImageServer listed { QHostAddress(QHostAddress::LocalHost), QSize(4, 3) };
    ImageServer unlisted { QHostAddress(QStringLiteral("127.0.0.2")), QSize(4, 3) };
    // Zero requests would prove nothing if this server weren't up.
    ASSERT_TRUE(unlisted.listening());
    QmlHarness harness;
    const QString markup = QStringLiteral("<img src=\"%1\">");
    // Four ways to a fetch: an image element, an image in rich text, one in a text whose default
    // format detects markup by itself, and a font.
    QObject *object = harness.createFromText(QStringLiteral(R"(import QtQuick
import Korvinet
Item {
    Image { source: "%1" }
    Text { textFormat: Text.RichText; text: '%2' }
    Text { text: '%3' }
    FontLoader { source: "%4" }
})")
                                                 .arg(unlisted.url(QStringLiteral("/image.png")),
                                                     markup.arg(unlisted.url(QStringLiteral("/rich.png"))),
                                                     markup.arg(unlisted.url(QStringLiteral("/auto.png"))),
                                                     unlisted.url(QStringLiteral("/font.ttf")))
                                                 .toUtf8());
    ASSERT_TRUE(object) << harness.lastErrors().toStdString();
    // Loading is asynchronous, so a forbidden request is given half a second to show up before the
    // count is read.
    settle(500);
    EXPECT_EQ(unlisted.requests, 0) << unlisted.paths.size();

    // A listed host is reached as before.
    QObject *allowed = harness.createFromText(QStringLiteral("import QtQuick\nImage { source: \"%1\" }\n")
                                                  .arg(listed.url(QStringLiteral("/ok.png")))
                                                  .toUtf8());
    ASSERT_TRUE(allowed) << harness.lastErrors().toStdString();
    // The control for the zero above: this harness does have a working network path.
    EXPECT_TRUE(waitUntil([&] { return listed.requests == 1; }, 3000));

    const struct
    {
        const char *url;
        bool allowed;
    } rows[] = {
        { "http://127.0.0.1:9/a.png", true },
        { "https://127.0.0.1/a.png", true },
        { "http://127.0.0.2/a.png", false },
        { "file:///etc/hostname", false },
        { "ftp://127.0.0.1/a.png", false },
        { "data:image/png;base64,AAAA", true },
        { "qrc:/qt/qml/Korvinet/Main.qml", true },
    };
    for (const auto &row : rows)
        EXPECT_EQ(QmlNetworkFactory::allowed(QUrl(QString::fromLatin1(row.url))), row.allowed) << row.url;
}
