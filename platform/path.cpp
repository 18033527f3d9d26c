#include "platform/path.h"

namespace platform {

std::string join_path(std::string_view directory, std::string_view name)
{
    std::string path(directory);
    path += '/';
    path += name;
    return path;
}

SplitPath split_last_component(std::string_view path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return {".", std::string(path)};
    }
    return {std::string(path.substr(0, slash == 0 ? 1 : slash)), std::string(path.substr(slash + 1))};
}

} // namespace platform
