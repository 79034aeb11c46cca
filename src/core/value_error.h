#pragma once

#include "platform/traced_exception.h"

// A value outside what a helper accepts (text that is not JSON, a byte count
// out of range, a stored setting of another type).
class ValueError : public TracedException
{
public:
    using TracedException::TracedException;
};
