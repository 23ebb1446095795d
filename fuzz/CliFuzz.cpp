// Feeds any bytes to kvor-cli's own parsers: the command line, the targets file and the
// {target} pattern of output files. None may crash; every sensor they accept must come out of
// its name again (several sensors hand their targets on to their processes by name), its
// file-safe name must be one plain file name, and the texts for messages and JSON must carry
// no control byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzTarget.h"
#include "cli/Cli.h"
#include "core/Utf8.h"

namespace {

using kvor::cli::Target;

bool Same(const Target& a, const Target& b) {
    return a.serial == b.serial && a.host == b.host && a.port == b.port && a.device == b.device &&
           a.comPort == b.comPort;
}

bool Clean(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

void Check(const Target& t) {
    std::string error;
    const auto again = t.serial ? kvor::cli::ParseSerialTarget(t.Name(), error)
                                : kvor::cli::ParseTcpTarget(t.Name(), error);
    if (!again || !Same(*again, t)) kvor::fuzz::Fail();
    const std::string file = t.FileSafeName();
    if (file.empty() || file == "." || file == ".." || file.front() == '.') kvor::fuzz::Fail();
    for (const char c : file) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!safe) kvor::fuzz::Fail();
    }
    const std::string path = kvor::cli::ExpandTargetPath("out/{target}-{target}.ini", t);
    if (path != "out/" + file + "-" + file + ".ini") kvor::fuzz::Fail();
}

}  // namespace

KVOR_FUZZ_TARGET(cli) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string error;
    std::vector<Target> targets;
    if (data[0] & 1) {
        // A targets file.
        if (auto read = kvor::cli::ParseTargetsFile(text, 115200, error)) targets = *read;
    } else {
        // A command line: arguments separated by NUL, as the program gets them.
        std::vector<std::string> args;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == '\0') {
                args.emplace_back(text.substr(start, i - start));
                start = i + 1;
            }
        }
        if (auto options = kvor::cli::ParseOptions(args, error)) {
            targets = options->targets;
            if (options->jobs < 1 || options->jobs > kvor::cli::kMaxJobs) kvor::fuzz::Fail();
            if (!(options->timeout > 0 && options->timeout <= 3600)) kvor::fuzz::Fail();
        }
    }
    if (!Clean(error)) kvor::fuzz::Fail();
    for (const Target& t : targets) Check(t);
    if (!Clean(kvor::cli::DuplicateTargets(targets))) kvor::fuzz::Fail();
    // Shown or sent, a text is free of control bytes and valid UTF-8, whatever it held.
    for (const std::string& shown : {kvor::cli::JsonEscape(text), kvor::cli::Printable(text)})
        if (!Clean(shown) || !kvor::core::IsUtf8(shown)) kvor::fuzz::Fail();
    const std::string utf8 = kvor::core::Utf8OrLatin1(text);
    if (!kvor::core::IsUtf8(utf8) || (kvor::core::IsUtf8(text) && utf8 != text)) kvor::fuzz::Fail();
    return 0;
}
