#pragma once
// The INI files of the tool (settings, parameter file, hardware info file): one object
// holds one file's content. Sections and items keep the order in which they were first
// written; writing an item that exists replaces its value in place. Nothing is sorted.
//
// Layout written: "[Section]", then "tag = value" lines, then one empty line; every line
// ends with CR LF. Integers as "%ld", doubles as "%.16g" (always with a '.' decimal
// point, whatever the locale), strings in double quotes with \" \\ \t \n \r and \xNN for
// other control characters. A string longer than kIniLineLength characters is stored as
// the items "tag Line0001", "tag Line0002", ... which are joined again on reading.
//
// Reading accepts any bytes: lines are ended by CR, LF or both; lines starting with ';'
// are comments; a line that is neither a section, an item inside a section nor a comment
// is skipped. Comments are not kept when the object is written again.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kvor::core {

// Results of the Get and file operations.
inline constexpr int kIniFound = 1;        // found and converted
inline constexpr int kIniMissing = 0;      // section or tag missing, or the value is empty
inline constexpr int kIniFileError = -1;   // the file could not be read or written
inline constexpr int kIniValueError = -2;  // the value is not a number of the asked kind
inline constexpr int kIniTooLarge = -3;    // the file is larger than kIniMaxFileBytes

// Files of the tool are a few kilobytes (a settings file with a full address history some
// 15 kB); a larger file is none of them and is not read, so it cannot take the memory.
inline constexpr std::size_t kIniMaxFileBytes = 256 * 1024;

// Strings longer than this many characters are split over "tag LineNNNN" items.
inline constexpr std::size_t kIniLineLength = 80;

// What a file write may write into besides a regular file.
enum class FileTarget {
    kRegularOnly,       // the tool's own files: anything else is refused
    kAlsoDeviceOrFifo,  // a file the user named (-o /dev/stdout): a device or FIFO is written
                        // as it stands
};

class IniFile {
  public:
    // Section and tag names are written as given; existing ones are matched without
    // regard to case and surrounding white space.
    void PutInt(std::string_view section, std::string_view tag, long value);
    void PutDouble(std::string_view section, std::string_view tag, double value);
    void PutString(std::string_view section, std::string_view tag, std::string_view value);

    // 1 when found and converted, 0 when missing or empty (out unchanged), negative when
    // the value is not a number (out unchanged). A quoted value is unescaped first; an
    // unquoted value is taken as it stands, without surrounding blanks. Numbers must fill
    // the whole value: "12abc", "1.5" for an integer and out-of-range values are errors.
    int GetInt(std::string_view section, std::string_view tag, long& out) const;
    int GetDouble(std::string_view section, std::string_view tag, double& out) const;
    // As a C buffer of bufferSize bytes would hold it: cut to bufferSize - 1 characters.
    int GetString(std::string_view section, std::string_view tag, std::string& out,
                  std::size_t bufferSize) const;

    // Replaces the content with the file's. Negative (content unchanged) when the file
    // cannot be read: kIniFileError, or kIniTooLarge beyond kIniMaxFileBytes.
    int ReadFromFile(const std::string& path);
    // Writes the file as WriteFileWhole does. Negative on failure, why (when given) says why.
    int WriteToFile(const std::string& path, std::string* why = nullptr,
                    FileTarget kind = FileTarget::kRegularOnly) const;

    // The tags of a section as read or written, in their order; none when it is missing.
    std::vector<std::string> Tags(std::string_view section) const;

    // Whether a section of that name was read or written.
    bool HasSection(std::string_view name) const { return FindSection(name) != nullptr; }

    // Replaces the content with the parsed text; never fails.
    void Parse(std::string_view text);
    // The file's bytes as WriteToFile writes them.
    std::string ToText() const;

  private:
    struct Item {
        std::string tag;
        std::string value;  // as it stands after " = " in the file
    };
    struct Section {
        std::string name;
        std::vector<Item> items;
        std::unordered_map<std::string, std::size_t> index;  // folded tag -> item
        void Reindex();
    };

    Section& SectionFor(std::string_view name);
    const Section* FindSection(std::string_view name) const;
    void SetRaw(Section& s, std::string_view tag, std::string value);
    void ReplaceGroup(std::string_view section, std::string_view tag, std::vector<Item> items);
    bool ValueText(std::string_view section, std::string_view tag, std::string& text) const;

    std::vector<Section> sections_;
    std::unordered_map<std::string, std::size_t> sectionIndex_;  // folded name -> section
};

// Writes bytes to path whole or not at all: into a temporary file beside it, synced, then
// renamed over it and the directory synced, so an existing file stays as it was when the write
// fails or the power goes. A symbolic link stays a link: the file it leads to is replaced. The
// new file keeps the mode of the one it replaces, and its owner where the system allows. A
// file that is read-only (no write permission for anyone) or that this user may not write is
// refused, as is anything but a regular file, except that kAlsoDeviceOrFifo writes a character
// device or FIFO in place, and appends to a regular file named by an open descriptor
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N). False on failure, with the system's reason in why when
// given; a signal that interrupts the write into a device or FIFO (or the wait for a FIFO's reader)
// ends it as a failure.
bool WriteFileWhole(const std::string& path, const std::string& bytes, std::string* why = nullptr,
                    FileTarget kind = FileTarget::kRegularOnly);

// A file written in steps (rows as they come) that replaces the file at a path whole, as
// WriteFileWhole does: the bytes go into a new file beside the file the path leads to (through
// its symbolic links), which Commit renames over it; until then the old file stays as it was.
// The new file has the old one's mode, and its owner where the system allows; a file that is
// read-only, that this user may not write, or that is no regular file is refused. A new file
// not committed is removed when the object ends.
class FileReplacement {
  public:
    FileReplacement() = default;
    ~FileReplacement() { Discard(); }
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the new file; false with the reason in why (when given).
    bool Create(const std::string& path, std::string* why = nullptr);
    // The new file, open for reading and writing; -1 before Create and after Discard.
    int Descriptor() const { return fd_; }
    // Puts the new file on the disk and renames it over the old one. keepOpen: the descriptor
    // stays open and writes on into the file, now under its name; else it is closed first.
    // False with the reason; the new file is then removed when the object ends.
    bool Commit(std::string* why = nullptr, bool keepOpen = false);
    bool Committed() const { return committed_; }
    // Closes the descriptor and removes the new file unless it was committed.
    void Discard();

  private:
    int fd_ = -1;
    std::filesystem::path target_, temp_;
    bool committed_ = false;
};

// Whether a path names one of the program's open descriptors (/dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N): the file behind it is one a shell opened for the program.
bool NamesOpenDescriptor(std::string_view path);

// Removes the temporary files that writes of `path` left behind when they were killed
// before their rename ("<name>.~<12 hex digits>.tmp" beside it). The number removed.
int RemoveStaleIniTemporaries(const std::string& path);

// The quoted, escaped form of a string value, as PutString writes it.
std::string QuoteIniString(std::string_view value);
// The text of a value as written in a file: a quoted value unescaped (up to its closing
// quote; an unterminated one to the end), any other value as it stands.
std::string UnquoteIniValue(std::string_view value);

}  // namespace kvor::core
