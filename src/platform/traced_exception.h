#pragma once

#include <QList>
#include <QString>

#include <exception>
#include <source_location>

// Base of every exception the program throws itself. It remembers where it was
// thrown, which is all the crash screen has to go on: C++ has no portable
// stack trace, so the throw site stands in for the frames.
class TracedException : public std::exception
{
public:
    explicit TracedException(QString message, std::source_location where = std::source_location::current());

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

    // The throw site.
    const QList<std::source_location> &frames() const { return m_frames; }

    // The text of any error: the message of ours, what() of others.
    static QString textOf(const std::exception_ptr &error);
    // "file:line:column" per frame of ours (file name without folders), in order.
    static QStringList locationsOf(const std::exception_ptr &error);
    // Whether a source path lies in the program's own sources (src/ of the
    // checkout this program was built from).
    static bool isOwnSource(const QString &path);
    // The same against given roots. A relative path (ccache's base dir makes
    // them) is read from the build folder, where the compiler ran, or from
    // the checkout.
    static bool isOwnSource(const QString &path, const QString &sourceRoot, const QString &buildRoot);
    static QString locationText(const std::source_location &where);

private:
    QString m_message;
    QByteArray m_what;
    QList<std::source_location> m_frames;
};
