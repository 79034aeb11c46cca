#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// Where the install link is read from: the system clipboard's plain text.
// Tests install a scripted source.
class ClipboardSource
{
public:
    virtual ~ClipboardSource() = default;
    // The plain text, or none.
    virtual QCoro::Task<std::optional<QString>> readText() = 0;

    // The source in use (the system clipboard unless replaced).
    static ClipboardSource &current();
    // nullptr restores the system clipboard.
    static void setCurrent(std::unique_ptr<ClipboardSource> source);
};

// The system clipboard (QClipboard). On Wayland a client without a focused
// window reads nothing.
class SystemClipboardSource final : public ClipboardSource
{
public:
    QCoro::Task<std::optional<QString>> readText() override;
};
