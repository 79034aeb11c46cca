#pragma once

#include <QFile>
#include <QFuture>
#include <QString>

#include <chrono>

// What the client keeps on disk (settings, secure values, the log, analytics,
// caches) belongs to one user: folders are 0700 and files 0600, whatever the
// umask says.
namespace PrivateFiles {
inline constexpr QFile::Permissions kFileMode = QFile::ReadOwner | QFile::WriteOwner;
inline constexpr QFile::Permissions kFolderMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Makes the folder and every missing folder above it with the folder mode,
// and gives the folder itself that mode when it existed already (an older
// build made them 0755). Folders above it that existed keep theirs. False
// when it cannot be made.
bool makeFolder(const QString &path);

// Gives the folder and every folder inside it the folder mode (for a layout
// another library makes).
void restrictFolders(const QString &path);

// A safe write that never finishes (the process killed half way) leaves its
// temporary "<file>.XXXXXX" beside the file for good. This removes, on a
// worker, those in the folder whose file name matches the pattern (a
// regular expression over the whole name), that are the user's own and at
// least minAge old (a younger one may be a write in progress). The future
// gives how many went.
inline constexpr std::chrono::milliseconds kStaleSaveAge { std::chrono::minutes(1) };
QFuture<int> removeStaleSaveTemporaries(
    const QString &folder, const QString &fileNamePattern, std::chrono::milliseconds minAge = kStaleSaveAge);
} // namespace PrivateFiles
