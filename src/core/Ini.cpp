#include "core/Ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace kvor::core {

namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";

std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// The look-up key of a section or tag name: trimmed and in lower case.
std::string Fold(std::string_view name) {
    std::string key(Trim(name));
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

// "tag Line0001" ...; built from the trimmed tag so that it is found again.
std::string LineTag(std::string_view tag, std::size_t k) {
    char counter[24];
    std::snprintf(counter, sizeof counter, " Line%04zu", k);
    return std::string(Trim(tag)) + counter;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the escape starting after the backslash at s[i]; returns the index after it.
std::size_t Unescape(std::string_view s, std::size_t i, std::string& out) {
    const char c = s[i];
    if (c != 'x') {
        // \" and \\ give the character itself, as does an escape the writer never makes.
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        return i + 1;
    }
    int value = 0;
    std::size_t j = i + 1;
    for (; j < s.size() && j < i + 3 && HexDigit(s[j]) >= 0; ++j) {
        value = value * 16 + HexDigit(s[j]);
    }
    if (j == i + 1) {
        out += 'x';  // "\x" without digits
        return j;
    }
    out += static_cast<char>(value);
    return j;
}

bool ParseLong(std::string_view text, long& out) {
    text = Trim(text);
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    out = value;
    return true;
}

bool ParseDouble(std::string_view text, double& out) {
    text = Trim(text);
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    out = value;
    return true;
}

// A name for the temporary file next to the target that no other writer picks:
// the target's name, ".~", twelve hexadecimal digits and ".tmp".
constexpr std::string_view kTempMark = ".~";
constexpr std::string_view kTempEnd = ".tmp";
constexpr std::size_t kTempDigits = 12;

std::filesystem::path TempPathFor(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    static const unsigned salt = std::random_device{}();
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".~%08x%04x.tmp", salt, counter++ & 0xFFFFu);
    std::filesystem::path tmp = target;
    tmp += suffix;
    return tmp;
}

bool IsTempNameFor(std::string_view name, std::string_view target) {
    if (name.size() != target.size() + kTempMark.size() + kTempDigits + kTempEnd.size())
        return false;
    if (name.substr(0, target.size()) != target) return false;
    name.remove_prefix(target.size());
    if (name.substr(0, kTempMark.size()) != kTempMark) return false;
    name.remove_prefix(kTempMark.size());
    if (name.substr(kTempDigits) != kTempEnd) return false;
    return std::all_of(name.begin(), name.begin() + kTempDigits,
                       [](char c) { return HexDigit(c) >= 0; });
}

// Puts a rename inside the directory on the disk. File systems that cannot sync a
// directory say so with EINVAL; there is nothing more to do on them.
bool SyncDirectory(const std::filesystem::path& dir) {
    const int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return ok;
}

// Writes bytes whole into fd; false with errno set when a write failed.
bool WriteAll(int fd, const std::string& bytes, bool retryInterrupted) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR && retryInterrupted) {
            continue;
        } else {
            if (n == 0) errno = EIO;
            return false;
        }
    }
    return true;
}

// The file a path names at the end of its symbolic links, which may not exist yet; empty
// with the reason when the links go round in a circle or cannot be read.
std::filesystem::path FollowLinks(std::filesystem::path path, std::string& why) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::error_code ec;
        const std::filesystem::path to = std::filesystem::read_symlink(path, ec);
        if (ec) {
            why = ec.message();
            return {};
        }
        path = to.is_absolute() ? to : path.parent_path() / to;
    }
    why = std::strerror(ELOOP);
    return {};
}

bool Failed(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

// Writes bytes into a device or FIFO as it stands: there is nothing to replace. appending:
// behind what the file holds (a file a shell opened for the program's output).
bool WriteInPlace(const std::string& path, const std::string& bytes, std::string* why,
                  bool appending = false) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (appending ? O_APPEND : 0));
    if (fd < 0) return Failed(why, std::strerror(errno));
    bool ok = WriteAll(fd, bytes, false);
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    return ok || Failed(why, std::strerror(error));
}

}  // namespace

std::string QuoteIniString(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    out += '"';
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (u < 0x20 || u == 0x7F) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02X", u);
                    out += hex;
                } else {
                    out += c;  // bytes from 0x80 up are text of the file's code page
                }
        }
    }
    out += '"';
    return out;
}

std::string UnquoteIniValue(std::string_view value) {
    value = Trim(value);
    if (value.empty() || value[0] != '"') return std::string(value);
    std::string out;
    std::size_t i = 1;
    while (i < value.size() && value[i] != '"') {
        if (value[i] == '\\' && i + 1 < value.size()) {
            i = Unescape(value, i + 1, out);
        } else {
            out += value[i++];
        }
    }
    return out;
}

void IniFile::Section::Reindex() {
    index.clear();
    for (std::size_t i = 0; i < items.size(); ++i) index.emplace(Fold(items[i].tag), i);
}

IniFile::Section& IniFile::SectionFor(std::string_view name) {
    std::string key = Fold(name);
    const auto it = sectionIndex_.find(key);
    if (it != sectionIndex_.end()) return sections_[it->second];
    sectionIndex_.emplace(std::move(key), sections_.size());
    sections_.push_back(Section{std::string(name), {}, {}});
    return sections_.back();
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
    const auto it = sectionIndex_.find(Fold(name));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

void IniFile::SetRaw(Section& s, std::string_view tag, std::string value) {
    std::string key = Fold(tag);
    const auto it = s.index.find(key);
    if (it != s.index.end()) {
        s.items[it->second].value = std::move(value);
        return;
    }
    s.index.emplace(std::move(key), s.items.size());
    s.items.push_back(Item{std::string(tag), std::move(value)});
}

// Puts the items of one value (one item, or the "tag LineNNNN" items of a long string)
// where the value's old item or items stood, or at the end of the section.
void IniFile::ReplaceGroup(std::string_view section, std::string_view tag,
                           std::vector<Item> items) {
    Section& s = SectionFor(section);
    std::vector<std::size_t> old;
    const auto plain = s.index.find(Fold(tag));
    if (plain != s.index.end()) old.push_back(plain->second);
    for (std::size_t k = 1;; ++k) {
        const auto it = s.index.find(Fold(LineTag(tag, k)));
        if (it == s.index.end()) break;
        old.push_back(it->second);
    }
    const bool onlyPlain = old.size() == 1 && plain != s.index.end();
    if (old.empty() || (onlyPlain && items.size() == 1 && Fold(items[0].tag) == Fold(tag))) {
        for (Item& item : items) SetRaw(s, item.tag, std::move(item.value));
        return;
    }
    std::sort(old.begin(), old.end());
    const std::size_t at = old.front();
    for (auto i = old.rbegin(); i != old.rend(); ++i) s.items.erase(s.items.begin() + *i);
    s.items.insert(s.items.begin() + at, std::make_move_iterator(items.begin()),
                   std::make_move_iterator(items.end()));
    s.Reindex();
}

void IniFile::PutInt(std::string_view section, std::string_view tag, long value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    ReplaceGroup(section, tag, {Item{std::string(tag), std::string(text, end)}});
}

void IniFile::PutDouble(std::string_view section, std::string_view tag, double value) {
    // As "%.16g" in the C locale; printf would follow the user's decimal comma.
    char text[64];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 16).ptr;
    ReplaceGroup(section, tag, {Item{std::string(tag), std::string(text, end)}});
}

void IniFile::PutString(std::string_view section, std::string_view tag, std::string_view value) {
    std::vector<Item> items;
    if (value.size() <= kIniLineLength) {
        items.push_back(Item{std::string(tag), QuoteIniString(value)});
    } else {
        for (std::size_t at = 0, k = 1; at < value.size(); at += kIniLineLength, ++k) {
            items.push_back(
                Item{LineTag(tag, k), QuoteIniString(value.substr(at, kIniLineLength))});
        }
    }
    ReplaceGroup(section, tag, std::move(items));
}

// The value's text (unquoted), joining "tag LineNNNN" items when there is no plain item.
bool IniFile::ValueText(std::string_view section, std::string_view tag, std::string& text) const {
    const Section* s = FindSection(section);
    if (s == nullptr) return false;
    if (const auto it = s->index.find(Fold(tag)); it != s->index.end()) {
        text = UnquoteIniValue(s->items[it->second].value);
        return true;
    }
    text.clear();
    bool found = false;
    for (std::size_t k = 1;; ++k, found = true) {
        const auto it = s->index.find(Fold(LineTag(tag, k)));
        if (it == s->index.end()) return found;
        text += UnquoteIniValue(s->items[it->second].value);
    }
}

std::vector<std::string> IniFile::Tags(std::string_view section) const {
    std::vector<std::string> tags;
    if (const Section* s = FindSection(section))
        for (const Item& item : s->items) tags.push_back(item.tag);
    return tags;
}

int IniFile::GetInt(std::string_view section, std::string_view tag, long& out) const {
    std::string text;
    if (!ValueText(section, tag, text) || text.empty()) return kIniMissing;
    return ParseLong(text, out) ? kIniFound : kIniValueError;
}

int IniFile::GetDouble(std::string_view section, std::string_view tag, double& out) const {
    std::string text;
    if (!ValueText(section, tag, text) || text.empty()) return kIniMissing;
    return ParseDouble(text, out) ? kIniFound : kIniValueError;
}

int IniFile::GetString(std::string_view section, std::string_view tag, std::string& out,
                       std::size_t bufferSize) const {
    std::string text;
    if (!ValueText(section, tag, text) || text.empty()) return kIniMissing;
    text.resize(std::min(text.size(), bufferSize > 0 ? bufferSize - 1 : 0));
    out = std::move(text);
    return kIniFound;
}

void IniFile::Parse(std::string_view text) {
    sections_.clear();
    sectionIndex_.clear();
    std::size_t current = 0;  // section + 1; items before the first section line are skipped
    // A file saved "as UTF-8" by a Windows editor starts with a byte order mark.
    std::size_t pos = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            const std::string_view name = Trim(line.substr(1, line.size() - 2));
            current = static_cast<std::size_t>(&SectionFor(name) - sections_.data()) + 1;
            continue;
        }
        const auto eq = line.find('=');
        if (current == 0 || eq == std::string_view::npos) continue;
        const std::string_view tag = Trim(line.substr(0, eq));
        if (!tag.empty())
            SetRaw(sections_[current - 1], tag, std::string(Trim(line.substr(eq + 1))));
    }
}

std::string IniFile::ToText() const {
    std::string out;
    for (const Section& s : sections_) {
        out += '[';
        out += s.name;
        out += "]\r\n";
        for (const Item& item : s.items) {
            out += item.tag;
            out += " = ";
            out += item.value;
            out += "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

int IniFile::ReadFromFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return kIniFileError;
    // One byte more than allowed tells a file at the limit from a larger one.
    std::string bytes(kIniMaxFileBytes + 1, '\0');
    std::size_t n = 0, got = 0;
    while (got < bytes.size() && (n = std::fread(bytes.data() + got, 1, bytes.size() - got, f)) > 0)
        got += n;
    const bool failed = std::ferror(f) != 0;  // e.g. the path is a directory
    std::fclose(f);
    if (failed) return kIniFileError;
    if (got > kIniMaxFileBytes) return kIniTooLarge;
    bytes.resize(got);
    Parse(bytes);
    return 0;
}

int IniFile::WriteToFile(const std::string& path, std::string* why, FileTarget kind) const {
    return WriteFileWhole(path, ToText(), why, kind) ? 0 : kIniFileError;
}

bool WriteFileWhole(const std::string& path, const std::string& bytes, std::string* why,
                    FileTarget kind) {
    if (path.empty()) return Failed(why, "no file name");
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
            if (kind == FileTarget::kAlsoDeviceOrFifo) return WriteInPlace(path, bytes, why);
            return Failed(why, "it is a device or a FIFO, not a regular file");
        }
        if (!S_ISREG(st.st_mode)) return Failed(why, "it is not a regular file");
        // One of the program's open files named by its descriptor (-o /dev/stdout with the
        // output redirected into a file): the file the shell opened gets the bytes.
        if (kind == FileTarget::kAlsoDeviceOrFifo && NamesOpenDescriptor(path))
            return WriteInPlace(path, bytes, why, true);
    } else if (errno != ENOENT) {
        return Failed(why, std::strerror(errno));
    }
    FileReplacement file;
    if (!file.Create(path, why)) return false;
    if (!WriteAll(file.Descriptor(), bytes, true)) return Failed(why, std::strerror(errno));
    return file.Commit(why);
}

bool NamesOpenDescriptor(std::string_view path) {
    for (std::string_view prefix : {"/dev/stdout", "/dev/stderr", "/dev/fd/", "/proc/self/fd/"})
        if (path.substr(0, prefix.size()) == prefix) return true;
    return false;
}

bool FileReplacement::Create(const std::string& path, std::string* why) {
    Discard();
    committed_ = false;
    // A symbolic link stays one: the file it leads to is the one replaced.
    std::string linkWhy;
    const std::filesystem::path target = FollowLinks(path, linkWhy);
    if (target.empty()) return Failed(why, linkWhy);
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
        if (!S_ISREG(st.st_mode)) return Failed(why, "it is not a regular file");
        // A file nobody may write, or this user may not, is left as it is (also for root).
        if ((st.st_mode & 0222) == 0) return Failed(why, "the file is read-only");
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return Failed(why, std::strerror(errno));
    } else if (errno != ENOENT) {
        return Failed(why, std::strerror(errno));
    }
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Created new: never one someone else just made under the same name.
        const std::filesystem::path tmp = TempPathFor(target);
        fd_ = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                     exists ? 0600 : 0666);
        if (fd_ < 0 && errno == EEXIST) continue;  // name taken: pick another
        if (fd_ < 0) return Failed(why, std::strerror(errno));
        target_ = target;
        temp_ = tmp;
        if (!exists) return true;
        // The owner where the system allows it (root, or a group of one's own); the mode
        // always, so that a file shared with a group stays shared.
        if (::fchown(fd_, st.st_uid, st.st_gid) != 0)
            static_cast<void>(::fchown(fd_, static_cast<uid_t>(-1), st.st_gid));
        if (::fchmod(fd_, st.st_mode & 07777) == 0) return true;
        const int error = errno;
        Discard();
        return Failed(why, std::strerror(error));
    }
    return Failed(why, "no free name for a temporary file");
}

bool FileReplacement::Commit(std::string* why, bool keepOpen) {
    if (fd_ < 0 || committed_) return Failed(why, "no new file to put in place");
    if (::fsync(fd_) != 0) return Failed(why, std::strerror(errno));
    if (!keepOpen) {
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0) return Failed(why, std::strerror(errno));
    }
    std::error_code ec;
    std::filesystem::rename(temp_, target_, ec);
    if (ec) return Failed(why, ec.message());
    committed_ = true;
    return SyncDirectory(target_.parent_path()) || Failed(why, std::strerror(errno));
}

void FileReplacement::Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!committed_ && !temp_.empty()) {
        std::error_code ec;
        std::filesystem::remove(temp_, ec);
    }
    temp_.clear();
}

int RemoveStaleIniTemporaries(const std::string& path) {
    const std::filesystem::path target(path);
    const std::string name = target.filename().string();
    const std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec), end;
    int removed = 0;
    for (; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& p = it->path();
        if (!IsTempNameFor(p.filename().string(), name)) continue;
        std::error_code rm;
        if (it->is_regular_file(rm) && std::filesystem::remove(p, rm)) ++removed;
    }
    return removed;
}

}  // namespace kvor::core
