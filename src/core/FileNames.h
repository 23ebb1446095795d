#pragma once
// File names chosen in the file dialogs.
#include <string>
#include <string_view>

namespace kvor::core {

// A name saved without an extension gets the one of the dialog's filter ("*.ini" gives
// ".ini"): the open dialog lists only files with that extension, so the file could not be
// chosen again otherwise. A name with any extension, an empty name (cancelled) and a filter
// without one stay as they are.
inline std::string WithFilterExtension(std::string path, std::string_view filter) {
    if (path.empty() || filter.size() < 3 || filter.substr(0, 2) != "*.") return path;
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view name =
        std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    const std::size_t dot = name.rfind('.');
    if (name.empty()) return path;  // a folder, not a file name
    if (dot != std::string_view::npos && dot > 0 && dot + 1 < name.size()) return path;
    if (dot + 1 == name.size()) path.pop_back();  // "name." means the default extension too
    return path + std::string(filter.substr(1));
}

}  // namespace kvor::core
