// Stands in for the native helper library: records that it was called.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" std::int32_t op_uninstall_driver()
{
    if (const char *path = std::getenv("KORV_APP_OP_MARKER")) {
        if (FILE *file = std::fopen(path, "w"))
            std::fclose(file);
    }
    return 7;
}
