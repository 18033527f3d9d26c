#include "platform/ems_emulation.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace platform {
namespace {

// Counting '\r' as a blank lets lines that end in CR LF read the same as those that end in LF.
constexpr std::string_view blanks = " \t\r";
// The functions a "fail" line may name. The replies for version (46h) and handle pages (4Ch) do
// not consult the list of failing functions.
constexpr std::array<std::uint8_t, 4> failable_functions{0x41, 0x42, 0x4B, 0x54};

bool is_printable(char byte)
{
    // Holds for signed and unsigned char alike: a byte from 0x80 up is either negative and fails
    // the first test, or too large and fails the second. The space is excluded as well.
    return byte > ' ' && byte < 0x7F;
}

// A word of the file as a message shows it: printable, and at most `ems_max_quoted_length`
// bytes of it, so that no word makes a message long; "..." behind it marks a cut.
std::string shown(std::string_view word, std::string_view quote)
{
    // The limit counts bytes of the word before escaping; an unprintable byte then takes four
    // characters in the message.
    const bool cut = word.size() > ems_max_quoted_length;
    return std::string(quote) + printable_bytes(word.substr(0, ems_max_quoted_length)) + std::string(quote)
           + (cut ? "..." : "");
}

std::string quoted(std::string_view word)
{
    return shown(word, "\"");
}

// The blank-separated words of a line, its comment cut off.
std::vector<std::string_view> split_words(std::string_view line)
{
    // A '#' starts a comment even inside a word, so no name can contain one. Without a '#', find
    // gives npos and the whole line stays.
    line = line.substr(0, line.find('#'));
    std::vector<std::string_view> words;
    for (auto start = line.find_first_not_of(blanks); start != std::string_view::npos;
         start = line.find_first_not_of(blanks, start)) {
        // The last word may have no blank behind it; find_first_of then gives npos, which is cut
        // to the line's length. The words are views into the line, so its text must outlive them.
        const auto end = std::min(line.find_first_of(blanks, start), line.size());
        words.push_back(line.substr(start, end - start));
        start = end;
    }
    return words;
}

int digit_value(char digit, int base)
{
    // Starting from the base makes any other character fail the final test. A letter in a decimal
    // number fails too, as 'A' is worth 10.
    int value = base;
    if (digit >= '0' && digit <= '9') {
        value = digit - '0';
    } else if (digit >= 'A' && digit <= 'F') {
        value = digit - 'A' + 10;
    } else if (digit >= 'a' && digit <= 'f') {
        value = digit - 'a' + 10;
    }
    return value < base ? value : -1;
}

// What a line says, or what is wrong with it in words.
template <typename T> using Read = Result<T, std::string>;

// The number `word` in `base` (10 or 16), up to `limit`; `label` names it and `range` tells
// its range in a problem.
Read<std::uint32_t> read_number(std::string_view label, std::string_view word, int base, std::uint32_t limit,
                                std::string_view range)
{
    std::uint32_t number = 0;
    for (const char digit : word) {
        const int value = digit_value(digit, base);
        if (value < 0) {
            return std::string(label) + ' ' + quoted(word) + " is not a " + (base == 16 ? "hexadecimal" : "decimal")
                   + " number";
        }
        // Saturates just past the limit, so any number of digits stays in range of the type.
        number = std::min(number * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(value), limit + 1);
    }
    // A number that is too large arrives here as limit + 1. With the limit 65535, "70000" reaches
    // 7000 and then stops at 65536, and further digits leave it there. The loop still visits each
    // digit, so "70000x" is reported as not a number instead of out of range.
    if (number > limit) {
        return std::string(label) + ' ' + quoted(word) + " is out of range " + std::string(range);
    }
    return number;
}

// The 8 bytes of a device name or a handle name; `exact` asks for all 8 to be given.
Read<void> read_name(std::string_view label, std::string_view word, bool exact, std::array<char, 8>& name)
{
    if (!std::all_of(word.begin(), word.end(), is_printable)) {
        return std::string(label) + ' ' + quoted(word) + " holds a byte that is not a printable character";
    }
    if (exact && word.size() != name.size()) {
        return std::string(label) + ' ' + quoted(word) + " is not exactly 8 characters long";
    }
    if (word.size() > name.size()) {
        return std::string(label) + ' ' + quoted(word) + " is longer than 8 characters";
    }
    // Written only after all checks have passed, so a refused word leaves the name as it was.
    name = ems_name_field(word);
    return {};
}

struct Keyword {
    std::string_view name;
    std::size_t values;
    std::string_view usage;
};

// The middle value is the exact number of words that must follow the keyword. read_line checks it
// before it calls a reader, which is why the readers index their values without a test of their
// own.
constexpr std::array<Keyword, 6> keywords{{
    {"device", 1, "device needs one value: the 8 device-name bytes"},
    {"version", 1, "version needs one value: the version byte in hexadecimal"},
    {"frame", 1, "frame needs one value: the page-frame segment in hexadecimal"},
    {"pages", 2, "pages needs two values: the total and the unallocated pages in decimal"},
    {"handle", 3, "handle needs three values: its number, its name (or - for none) and its pages"},
    {"fail", 1, "fail needs one value: the function 41, 42, 4B or 54"},
}};

// Where each setting was given, to refuse it a second time.
struct Given {
    std::map<std::string_view, std::size_t> settings;
    std::map<std::uint16_t, std::size_t> handles;
    std::map<std::uint8_t, std::size_t> failing;
};

std::string twice(std::string_view what, std::size_t first_line)
{
    return std::string(what) + " is given twice (first on line " + std::to_string(first_line) + ")";
}

Read<void> read_handle(const std::vector<std::string_view>& values, std::size_t line, Given& given,
                       EmsEmulation& settings)
{
    EmulatedHandle handle;
    const auto number = read_number("handle number", values[0], 10, 0xFFFF, "1..65535");
    if (!number) {
        return number.error();
    }
    // Zero passes read_number, which checks only the upper limit, and gets a message of its own
    // here.
    if (*number == 0) {
        return std::string("handle 0 is the manager's own handle, always open; listed handles start at 1");
    }
    handle.number = static_cast<std::uint16_t>(*number);
    // A "-" skips the name, so a handle cannot be given that single character as its name.
    if (values[1] != "-") {
        if (auto named = read_name("handle name", values[1], false, handle.name); !named) {
            return named;
        }
    }
    const auto pages = read_number("handle pages", values[2], 10, 0xFFFF, "0..65535");
    if (!pages) {
        return pages.error();
    }
    handle.pages = static_cast<std::uint16_t>(*pages);
    // emplace does not replace an existing entry, so on a duplicate `first` still holds the
    // earlier line.
    const auto [first, added] = given.handles.emplace(handle.number, line);
    if (!added) {
        return twice("handle " + std::to_string(handle.number), first->second);
    }
    // This limit keeps get_handle_directory inside its table: it writes one entry for handle 0 and
    // one for each handle listed here.
    if (settings.handles.size() == ems_max_listed_handles) {
        return std::string("more than 254 handles: the directory holds 255 entries, handle 0 among them");
    }
    settings.handles.push_back(handle);
    return {};
}

Read<void> read_failing(std::string_view word, std::size_t line, Given& given, EmsEmulation& settings)
{
    const auto number = read_number("fail", word, 16, 0xFF, "0..FF");
    // The 0 merely fills in when the word is no number; the condition below refuses that case
    // before it looks at the function.
    const auto function = number ? static_cast<std::uint8_t>(*number) : std::uint8_t{0};
    if (!number
        || std::find(failable_functions.begin(), failable_functions.end(), function) == failable_functions.end()) {
        return "fail " + quoted(word) + " is not one of the functions 41, 42, 4B and 54";
    }
    // The key is the parsed number, so "4B" and "4b" count as the same function.
    const auto [first, added] = given.failing.emplace(function, line);
    if (!added) {
        return twice("fail " + shown(word, ""), first->second);
    }
    settings.failing_functions.push_back(function);
    return {};
}

// Applies one line to `settings`; what is wrong with it, or nothing.
Read<void> read_line(std::string_view line_text, std::size_t line, Given& given, EmsEmulation& settings)
{
    const auto words = split_words(line_text);
    if (words.empty()) {
        return {};
    }
    // Keywords are compared exactly, so "Device" is unknown.
    const auto keyword =
        std::find_if(keywords.begin(), keywords.end(), [&](const Keyword& known) { return known.name == words[0]; });
    if (keyword == keywords.end()) {
        return "unknown keyword " + quoted(words[0]) + " (known: device, version, frame, pages, handle, fail)";
    }
    const std::vector<std::string_view> values(words.begin() + 1, words.end());
    if (values.size() != keyword->values) {
        return std::string(keyword->usage) + "; found " + std::to_string(values.size());
    }
    // "handle" and "fail" are handled before the check for a repeated keyword, because each may
    // stand on several lines.
    if (keyword->name == "handle") {
        return read_handle(values, line, given, settings);
    }
    if (keyword->name == "fail") {
        return read_failing(values[0], line, given, settings);
    }
    if (const auto [first, added] = given.settings.emplace(keyword->name, line); !added) {
        return twice(keyword->name, first->second);
    }
    if (keyword->name == "device") {
        return read_name("device", values[0], true, settings.device);
    }
    if (keyword->name == "pages") {
        const auto total = read_number("pages", values[0], 10, 0xFFFF, "0..65535");
        if (!total) {
            return total.error();
        }
        // Both counts are read before either is stored, so a bad second value changes nothing in
        // the settings.
        const auto free = read_number("pages", values[1], 10, 0xFFFF, "0..65535");
        if (!free) {
            return free.error();
        }
        settings.total_pages = static_cast<std::uint16_t>(*total);
        settings.free_pages = static_cast<std::uint16_t>(*free);
        return {};
    }
    // Only "version" and "frame" get this far. Both are hexadecimal and differ in their limit, one
    // byte against two.
    const bool version = keyword->name == "version";
    const auto number =
        read_number(keyword->name, values[0], 16, version ? 0xFF : 0xFFFF, version ? "0..FF" : "0..FFFF");
    if (!number) {
        return number.error();
    }
    if (version) {
        settings.version = static_cast<std::uint8_t>(*number);
    } else {
        settings.frame = static_cast<std::uint16_t>(*number);
    }
    return {};
}

bool fails(const EmsEmulation& settings, std::uint8_t function)
{
    return std::find(settings.failing_functions.begin(), settings.failing_functions.end(), function)
           != settings.failing_functions.end();
}

// The shared answer of a failing function: AH is 80h and the other registers keep 0.
constexpr EmsReply failed{.ah = ems_status_internal_error};

EmsEmulationProblem unreadable(std::string_view what, std::string_view reason)
{
    return {0, std::string(what) + " (" + std::string(reason) + ")"};
}

} // namespace

std::string printable_bytes(std::string_view bytes)
{
    std::string text;
    for (const char byte : bytes) {
        if (byte >= ' ' && byte < 0x7F) {
            text += byte;
        } else {
            // Room for the backslash, the x, two digits and the terminating NUL.
            char escape[5];
            // Without the cast, a negative char would be widened with its sign and print as eight
            // digits, so 0xE4 would not come out as \xE4. A backslash in the input is copied
            // unchanged, so the result cannot always be turned back into the bytes.
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(byte));
            text += escape;
        }
    }
    return text;
}

Result<EmsEmulation, EmsEmulationProblem> parse_ems_emulation(std::string_view text)
{
    EmsEmulation settings;
    Given given;
    // Empty and comment lines are counted too, so the number matches what an editor shows.
    for (std::size_t line = 1; !text.empty(); ++line) {
        const auto end = std::min(text.find('\n'), text.size());
        if (const auto read = read_line(text.substr(0, end), line, given, settings); !read) {
            return EmsEmulationProblem{line, read.error()};
        }
        // Skips the line and its newline. The last line may have none: for a final "b", end is 1
        // and end + 1 would be 2, more than the single character left, and remove_prefix must not
        // go past the end.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    // No keyword is required, so an empty text gives the default settings.
    return settings;
}

Result<EmsEmulation, EmsEmulationProblem> read_ems_emulation(FileService& files, std::string_view path)
{
    const auto opened = files.open_input(path);
    if (!opened) {
        return unreadable(opened.error().kind == ErrorKind::not_a_file ? "cannot be read" : "cannot be opened",
                          opened.error().reason);
    }
    const auto& file = *opened;
    // Checked before the first read, so a file over the limit is refused without being loaded.
    if (const auto length = file->length(); length > ems_max_file_size) {
        return unreadable("is too large",
                          std::to_string(length) + " bytes; at most " + std::to_string(ems_max_file_size));
    }
    std::string text;
    std::array<unsigned char, 4096> buffer;
    for (;;) {
        const auto got = file->read(buffer);
        if (!got) {
            return unreadable("cannot be read", got.error().reason);
        }
        if (*got == 0) {
            break;
        }
        // A read may fill only part of the buffer, which is not initialised, so exactly the
        // reported number of bytes is taken.
        text.append(reinterpret_cast<const char*>(buffer.data()), *got);
    }
    return parse_ems_emulation(text);
}

std::array<char, 8> EmulatedExpandedMemory::vector_segment_name()
{
    return settings.device;
}

EmsReply EmulatedExpandedMemory::get_page_frame()
{
    return fails(settings, 0x41) ? failed : EmsReply{.bx = settings.frame};
}

EmsReply EmulatedExpandedMemory::get_page_counts()
{
    return fails(settings, 0x42) ? failed : EmsReply{.bx = settings.free_pages, .dx = settings.total_pages};
}

EmsReply EmulatedExpandedMemory::get_version()
{
    return {.al = settings.version};
}

EmsReply EmulatedExpandedMemory::get_handle_count()
{
    // The 1 is handle 0, which is open but cannot be listed; two listed handles give BX 3.
    return fails(settings, 0x4B) ? failed : EmsReply{.bx = static_cast<std::uint16_t>(1 + settings.handles.size())};
}

EmsReply EmulatedExpandedMemory::get_handle_pages(std::uint16_t handle)
{
    // Handle 0 is not in the list, so the search below would call it invalid. It answers success
    // with 0 pages.
    if (handle == 0) {
        return {};
    }
    const auto found = std::find_if(settings.handles.begin(), settings.handles.end(),
                                    [&](const EmulatedHandle& open) { return open.number == handle; });
    return found != settings.handles.end() ? EmsReply{.bx = found->pages} : EmsReply{.ah = ems_status_invalid_handle};
}

EmsReply EmulatedExpandedMemory::get_handle_directory(EmsHandleTable& table)
{
    // Tested before the table is touched, so a failing call leaves the caller's entries as they
    // were.
    if (fails(settings, 0x54)) {
        return failed;
    }
    // The first entry is handle 0 without a name; the listed handles follow in the order of the
    // text.
    table[0] = EmsHandleEntry{};
    std::size_t written = 1;
    for (const auto& handle : settings.handles) {
        table[written++] = EmsHandleEntry{handle.number, handle.name};
    }
    // The parser's limit on listed handles keeps the count at 255 or less, so it fits in AL.
    return {.al = static_cast<std::uint8_t>(written)};
}

} // namespace platform
