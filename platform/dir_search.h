#pragma once
// Finding ordinary files by a DOS pattern, as DOS find-first/find-next do with search
// attribute 0: read-only and archive files are found; hidden and system files,
// directories and volume labels are not. Each host only lists a directory's entries; the
// DOS rules (the template, the 8.3 names, matching, the order) are applied here, the same on
// every host.

#include "platform/dos_rules.h"
#include "platform/result.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// One file a search found: the name DOS would show, and the entry that holds it.
struct FoundFile {
    std::string dos_name;  ///< upper-case 8.3 name
    std::string host_name; ///< the directory entry's own name, to open the file by
    friend bool operator==(const FoundFile&, const FoundFile&) = default;
};

/// An upper-case 8.3 name in a fixed 12 bytes, NUL-padded when shorter: what a listing of
/// many files keeps of each. Ordered byte-wise as unsigned values, so a shorter name sorts
/// before every longer one that it begins.
struct DosName {
    std::array<char, dos::name_length_max> bytes{};

    std::string_view text() const
    {
        const std::string_view all(bytes.data(), bytes.size());
        return all.substr(0, all.find('\0'));
    }
    friend bool operator==(const DosName&, const DosName&) = default;
    // The first 8 bytes and the last 4, each read as a big-endian number, order as the bytes
    // do: two number compares, which is what makes sorting many names cheap.
    friend bool operator<(const DosName& left, const DosName& right)
    {
        const auto left_head = left.head();
        const auto right_head = right.head();
        return left_head < right_head || (left_head == right_head && left.tail() < right.tail());
    }
    std::uint64_t head() const { return big_endian<std::uint64_t>(bytes.data()); }
    std::uint32_t tail() const { return big_endian<std::uint32_t>(bytes.data() + 8); }

    /// The bytes at `start` read as a big-endian number.
    template <typename Number> static Number big_endian(const char* start)
    {
        Number value;
        std::memcpy(&value, start, sizeof value);
        if constexpr (std::endian::native == std::endian::little) {
            value = byte_swapped(value);
        }
        return value;
    }
    static std::uint64_t byte_swapped(std::uint64_t value)
    {
        value = ((value & 0x00FF00FF00FF00FFu) << 8) | ((value >> 8) & 0x00FF00FF00FF00FFu);
        value = ((value & 0x0000FFFF0000FFFFu) << 16) | ((value >> 16) & 0x0000FFFF0000FFFFu);
        return (value << 32) | (value >> 32);
    }
    static std::uint32_t byte_swapped(std::uint32_t value)
    {
        value = ((value & 0x00FF00FFu) << 8) | ((value >> 8) & 0x00FF00FFu);
        return (value << 16) | (value >> 16);
    }
};

/// Where a listing hands a directory's entries, one at a time.
struct ListingSink {
    virtual ~ListingSink() = default;
    /// Whether the entry `name` is wanted. Asked before anything else is looked at: telling
    /// whether an entry is an ordinary file can cost a look at the file itself.
    virtual bool wants(std::string_view name) = 0;
    /// A wanted entry that is an ordinary file.
    virtual void take(std::string_view name) = 0;
};

/// The directories a search looks into.
struct DirectorySearch {
    virtual ~DirectorySearch() = default;
    /// Goes once through `directory`, offering the name of every entry to `sink` and handing
    /// it each wanted one that is an ordinary file. The failure, with the system's reason, when
    /// the directory cannot be read.
    virtual Status list_files(std::string_view directory, ListingSink& sink) = 0;
};

/// The host's directories. An ordinary file is a regular file (a symbolic link counts by its
/// target); on Windows also not marked hidden or system, and not named like a device.
struct HostDirectorySearch final : DirectorySearch {
    Status list_files(std::string_view directory, ListingSink& sink) override;
};

/// The ordinary files in `directory` whose names are valid 8.3 names matching `pattern` under
/// the DOS wildcard template, sorted byte-wise by DOS name. Names that differ only in case are
/// one file, served by the byte-wise smallest host name. A pattern that makes no template
/// matches nothing and lists nothing.
Result<std::vector<FoundFile>> find_files(DirectorySearch& search, std::string_view directory,
                                          std::string_view pattern);

/// The same search, keeping only the DOS name of each file found.
Result<std::vector<DosName>> find_dos_names(DirectorySearch& search, std::string_view directory,
                                            std::string_view pattern);

/// Puts what a search collected in order: sorted by DOS name, and of the entries that share
/// one DOS name only the byte-wise smallest host name kept.
void order_found_files(std::vector<FoundFile>& files);

} // namespace platform
