#pragma once

#include "platform/traced_exception.h"

// A request that the server answered without "ok": it carries the one text
// the caller shows (the server's reason, or the message mapped from it).
// Error handlers read it like any other message.
class MessageError final : public TracedException
{
public:
    explicit MessageError(QString message, std::source_location where = std::source_location::current())
        : TracedException(std::move(message), where)
    { }
};
