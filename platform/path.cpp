/*
 * Joins with one '/' and tidies nothing: "a/" and "b" give "a//b".
 */
#include "platform/path.h"

namespace platform {

std::string join_path(std::string_view directory, std::string_view name)
{
    std::string path(directory);
    path += '/';
    path += name;
    return path;
}

} // namespace platform
