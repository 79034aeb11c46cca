#pragma once

#include <QString>
#include <QStringList>

class FakeHost;
class FakeService;

// Serves fallback pages as ordinary web pages (text/html over GET).
class FakeFallbackPages
{
public:
    static void serve(FakeHost *host, const QString &path, const QString &page);
    // The executable's pages on the first host: two blocks naming the other
    // hosts, a mangled block naming every host, a page without a block, and
    // two pages with an unreadable block.
    static void publishDefault(FakeService &service);
};
