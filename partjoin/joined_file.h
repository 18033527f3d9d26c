#pragma once
// The joining per file: the parts of one file as the copies found of them bring their lines in,
// checked against each other (name, length, part count, lines per part, date), good lines of
// every copy joined, until every byte of the file is accounted for.

#include "sevenplus_format/coded_line.h"
#include "sevenplus_format/part_file.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace partjoin {

namespace format = sevenplus::format;

/// The shape every part's header must agree with.
struct FileShape {
    std::uint32_t file_length = 0;
    std::uint32_t part_count = 0;
    std::uint32_t lines_per_part = 0;
    friend bool operator==(const FileShape&, const FileShape&) = default;
};

/// Data lines in part `part` (1 to part_count) of a file of that shape; the last part holds the rest.
std::uint32_t lines_in_part(const FileShape& shape, std::uint32_t part);

/// What is wrong with a header line whose checks hold, in a few words ("part 4 of 3: the part
/// number is beyond the count"); none when its values fit together.
std::optional<std::string> header_fault(const format::HeaderLine& header);

/// One copy of one part, as one stretch of the input holds it: its header line, the good lines
/// by their index, where damaged lines stood, and the stop line that closed it, if one did.
struct PartCopy {
    format::HeaderLine header;
    std::optional<format::StopLine> stop;
    std::uint32_t expected_lines = 0;       ///< the data lines the header announces
    std::uint32_t next_place = 0;           ///< where the next line stands, counting from the last good one
    std::optional<std::uint16_t> last_good; ///< the index of the last good line taken
    std::vector<format::LineBytes> lines = std::vector<format::LineBytes>(format::line_index_modulus);
    std::vector<bool> good = std::vector<bool>(format::line_index_modulus);
    std::vector<bool> damaged = std::vector<bool>(format::line_index_modulus);

    /// Starts the copy a good header line opens.
    void start(const format::HeaderLine& opening);
    /// Whether `line` cannot be this copy's: its index is not past the last good one (the same
    /// line once more is no step back). The lines of one copy come in order, so the copy's part
    /// has ended there, its stop line and the next header line lost.
    bool goes_back(const format::DataLine& line) const;
    /// A data line whose checks hold, in its place by its own index, past the last good one.
    void take(const format::DataLine& line);
    /// A line that stood in the next place but failed its checks.
    void take_damaged();
    /// Closed by a good stop line of its own part: then, and only then, every line in it is known
    /// to be its part's. Without one the part may have ended unseen, its stop line and the next
    /// part's header line lost, and the next part's lines run on under the same line numbers.
    bool closed_by_own_stop() const;
};

/// The lines held of one part, from all its copies: 62 bytes per good line, in the order they came.
struct PartStore {
    std::vector<std::uint16_t> slot; ///< per line: 0 while none is held, else 1 + its place in `held`
    std::string held;
    std::vector<bool> damaged; ///< a damaged line stood there in some copy
    /// A copy came under its header line but no good stop line of its own closed it: its lines
    /// are not used.
    bool came_without_stop = false;
    /// Its good stop line closed lines that came under another part's header line, or under none.
    bool came_without_header = false;
    /// Some copy of it was joined.
    bool seen() const { return !slot.empty(); }
};

struct JoinedFile {
    std::string name;          ///< the name its header lines carry
    bool name_refused = false; ///< no plain 8.3 name: nothing of it is joined
    std::optional<FileShape> shape;
    std::vector<PartStore> parts;          ///< one per part, once the shape is known
    std::optional<std::string> short_name; ///< from the first stop line that came through
    std::optional<std::uint32_t> stamp;    ///< likewise
    /// Header lines that held their checks but not together ("part 4 of 3: ..."), and copies
    /// of parts that disagreed with the file; each counted, the first told.
    std::uint32_t faulty_headers = 0;
    std::string first_header_fault;
    std::uint32_t rejected_copies = 0;
    std::string first_rejection;
    /// A part and line (1-based) in which two good copies differ: two versions of the file met.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> differing;
};

/// Why a copy cannot be joined into `file` (a header that disagrees with the file's shape, or
/// its own stop line with the file's date, in a few words); none when it fits. A file without a
/// shape takes the copy's.
std::optional<std::string> copy_disagreement(const JoinedFile& file, const PartCopy& copy);

/// Joins the good lines of `copy`, which fits `file` and is closed by its own stop line, into
/// it, and takes its stop line's name and date.
void join_copy(JoinedFile& file, const PartCopy& copy);

/// Notes a copy that fits `file` but is closed by no stop line of its own: its part came without
/// its stop line, and the part whose stop line closed it, if one did, without its header line.
void note_unconfirmed(JoinedFile& file, const PartCopy& copy);

/// Notes that the part `stop` names, when it is one of `file`'s (which has a shape), came
/// without its header line: the stop line closed lines that came under another part's header
/// line, or under none.
void note_without_header(JoinedFile& file, const format::StopLine& stop);

/// Every line of every part held, and no two copies differing.
bool is_complete(const JoinedFile& file);

/// The file's bytes as pieces, one after the other; only for a complete file. A part whose lines
/// came in order is the bytes held of it as they are; the others are put in order in `assembled`.
std::vector<std::string_view> joined_pieces(const JoinedFile& file, std::vector<std::string>& assembled);

/// The most files one run keeps track of: memory stays bounded (a file holds at most about
/// 2.2 MB) however many files an input names. Header lines of further files are counted only.
inline constexpr std::size_t most_files_tracked = 32;

/// Every file the inputs hold parts of, in the order they were first met, and what the inputs
/// showed as a whole.
struct JoinedFiles {
    std::vector<JoinedFile> files;
    std::map<std::string, std::size_t> by_name;
    std::uint64_t untracked_headers = 0; ///< good header lines of files beyond `most_files_tracked`
    std::uint64_t good_lines = 0;        ///< lines whose checks held
    std::uint64_t damaged_headers = 0;   ///< lines that began as header lines and failed
    std::uint64_t framing_lines = 0;     ///< lines that began as header or stop lines
    std::uint64_t seven_bit_framing = 0; ///< those of them without a byte that has its 8th bit set

    /// Whether the file of that header name is tracked, or can still be.
    bool can_track(const std::string& name) const;
    /// The file of that header name, made when it is first met.
    JoinedFile& file_named(const std::string& name);
};

} // namespace partjoin
