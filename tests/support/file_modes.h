#pragma once

#include <QDirIterator>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <string>

#include <sys/stat.h>
#include <sys/types.h>

// The permission bits of a path (not following a last link), or -1.
inline int modeOf(const QString &path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// Every folder at or below `root` that is not 0700 and every plain file
// that is not 0600, as "path 0755; ..."; empty when all are private.
// Sockets and links are not the client's files and are left out.
inline std::string looseModes(const QString &root, bool withRoot = true)
{
    QStringList loose;
    const auto check = [&](const QFileInfo &entry) {
        if (entry.isSymLink())
            return;
        const int mode = modeOf(entry.filePath());
        if ((entry.isDir() && mode != 0700) || (entry.isFile() && mode != 0600))
            loose << QStringLiteral("%1 %2").arg(entry.filePath()).arg(mode, 4, 8, QLatin1Char('0'));
    };
    if (withRoot)
        check(QFileInfo(root));
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        check(QFileInfo(it.next()));
    return loose.join(QStringLiteral("; ")).toStdString();
}

// Sets the umask for one scope, so a test sees the modes a usual 022 gives.
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask)
        : m_old(::umask(mask))
    { }
    ~ScopedUmask() { ::umask(m_old); }
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
    mode_t m_old;
};
