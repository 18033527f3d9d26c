#include "partfetch/partfetch.h"

#include "partfetch/dial.h"
#include "partfetch/options.h"
#include "partfetch/progress.h"

#include "partjoin/exit_codes.h"
#include "partjoin/file_name.h"
#include "partjoin/line_reader.h"
#include "partjoin/part_scanner.h"
#include "partjoin/partjoin.h"
#include "partjoin/report.h"

#include "platform/dos_rules.h"
#include "sevenplus_format/part_names.h"

#include <algorithm>
#include <cctype>

namespace partfetch {
namespace {

namespace format = sevenplus::format;

/// A coded line as it travels: 69 characters and the line end.
constexpr std::uint64_t coded_line_bytes = format::line_length + 2;
/// What a round may receive beyond twice the parts it asked for (the station's own lines),
/// before the station is taken for one that sends without end.
constexpr std::uint64_t round_allowance = 256 * 1024;
/// The capture of a file: DIR/FILE.cap.
constexpr std::string_view capture_suffix = ".cap";
constexpr std::string_view header_start = " go_7+. ";
constexpr std::string_view stop_start = " stop_7+. ";

/// Hands out the bytes just received, once, to partjoin's line reader.
struct PendingBytes final : platform::ByteSource {
    platform::Result<std::size_t> read(std::span<unsigned char> buffer) override
    {
        const std::size_t count = std::min(buffer.size(), bytes.size() - taken);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(taken), count, buffer.begin());
        taken += count;
        return count;
    }
    std::string_view bytes;
    std::size_t taken = 0;
};

/// How the answer to what was asked ended.
enum class Ending {
    chain,   ///< the stop line of the last part asked for, or the prompt
    whole,   ///< every line of the file is held
    timeout, ///< nothing arrived for --timeout
    silent,  ///< nothing arrived at all
    closed,  ///< the link went
    flood,   ///< the station sent far more than the parts
    lost,    ///< the capture could not be written
};

bool same_name(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::toupper(x) == std::toupper(y);
           });
}

struct Capture {
    std::string path;
    std::unique_ptr<platform::AppendFile> file;
};

class Fetcher {
public:
    Fetcher(const Options& options, const Services& services, platform::ByteSink& out, platform::ByteSink& errors)
        : options(options), services(services), out(out), errors(errors),
          progress(errors, services.clock, services.errors_on_terminal, options.quiet)
    {}

    int run();

private:
    // The captures, opened (made when missing); what earlier runs left in them read first.
    bool open_captures();
    bool replay(const Capture& capture);
    void fetch(const WantedName& wanted);
    bool connect();
    bool send_line(std::string_view line);
    void quit();
    bool pass_node();
    Ending receive_answer(const WantedName& wanted, int wait_ms, bool settle);
    bool take_bytes(std::string_view bytes);
    void take_line(const partjoin::Line& line);
    void end_link_lines();
    std::vector<std::string> read_commands(const partjoin::JoinedFile& file) const;
    std::uint64_t expected_bytes(const partjoin::JoinedFile& file, const std::vector<std::uint32_t>& parts) const;
    const partjoin::JoinedFile* file_of(const WantedName& wanted) const;
    bool whole(const WantedName& wanted) const;
    bool whole_now(const WantedName& wanted);
    int finish(platform::WholeFileDirectory& directory);

    const Options& options;
    const Services& services;
    platform::ByteSink& out;
    platform::ByteSink& errors;
    Progress progress;

    partjoin::JoinedFiles files;
    partjoin::PartScanner scanner{files};
    partjoin::CheckedLine probe;
    std::vector<Capture> captures;
    Capture* capture = nullptr; ///< where what arrives now goes
    std::unique_ptr<platform::Connection> link;
    bool link_failed = false;
    bool output_lost = false;
    std::string received;
    PendingBytes pending;
    std::unique_ptr<partjoin::LineReader> reader;
    std::optional<std::string> foreign; ///< the first file sent that was not asked for, as shown
    // The round under way.
    const WantedName* fetching = nullptr;
    std::optional<std::uint32_t> chain_last; ///< the part whose stop line ends the chain
    bool chain_ended = false;
    bool cut_needed = false; ///< the last round ended before its chain did
    std::uint64_t round_bytes = 0;
    std::uint64_t round_budget = round_allowance;
    std::string tail; ///< the last bytes received, for the prompt
};

int Fetcher::run()
{
    auto directory = services.outputs.open_directory(options.directory);
    if (!directory) {
        platform::print_log(errors, "partfetch: cannot write into %s: %s\n", options.directory.c_str(),
                            directory.error().reason.c_str());
        return partjoin::exit_trouble;
    }
    if (!open_captures()) {
        return partjoin::exit_trouble;
    }
    for (const auto& wanted : options.files) {
        if (link_failed || output_lost) {
            break;
        }
        capture =
            options.capture ? &captures.front() : &captures[static_cast<std::size_t>(&wanted - options.files.data())];
        if (!whole(wanted)) {
            fetch(wanted);
        }
    }
    if (link && !options.request && !options.node_command && !link_failed) {
        quit();
    }
    link.reset();
    end_link_lines();
    return finish(**directory);
}

bool Fetcher::open_captures()
{
    std::vector<std::string> paths;
    if (options.capture) {
        paths.push_back(*options.capture);
    } else {
        for (const auto& wanted : options.files) {
            paths.push_back(options.directory + "/" + wanted.output + std::string(capture_suffix));
        }
    }
    for (const auto& path : paths) {
        auto opened = services.captures.open(path);
        if (!opened) {
            platform::print_log(errors, "partfetch: cannot write the capture %s: %s\n", path.c_str(),
                                opened.error().reason.c_str());
            return false;
        }
        captures.push_back({path, std::move(*opened)});
        if (!replay(captures.back())) {
            return false;
        }
    }
    return true;
}

bool Fetcher::replay(const Capture& earlier)
{
    auto source = services.inputs.open(earlier.path);
    if (!source) {
        platform::print_log(errors, "partfetch: cannot read the capture %s: %s\n", earlier.path.c_str(),
                            source.error().reason.c_str());
        return false;
    }
    partjoin::LineReader lines(**source);
    while (const auto line = lines.next()) {
        take_line(*line);
    }
    scanner.end_of_input();
    if (lines.failure) {
        platform::print_log(errors, "partfetch: cannot read the capture %s: %s\n", earlier.path.c_str(),
                            lines.failure->reason.c_str());
        return false;
    }
    return true;
}

const partjoin::JoinedFile* Fetcher::file_of(const WantedName& wanted) const
{
    const auto found = std::find_if(files.files.begin(), files.files.end(), [&](const partjoin::JoinedFile& file) {
        return same_name(file.name, wanted.header);
    });
    return found == files.files.end() ? nullptr : &*found;
}

bool Fetcher::whole(const WantedName& wanted) const
{
    const auto* file = file_of(wanted);
    return file != nullptr && partjoin::is_complete(*file);
}

// Whether the file is whole with the lines of the part still arriving, and its date known: the
// answer need not be waited out then. The part's copy is joined at once.
bool Fetcher::whole_now(const WantedName& wanted)
{
    const auto* file = file_of(wanted);
    if (file == nullptr || !file->stamp) {
        return false;
    }
    if (partjoin::is_complete(*file)) {
        return true;
    }
    const auto& copy = scanner.copy;
    if (scanner.state != partjoin::PartScanner::State::joining || scanner.file != file || !file->shape
        || file->differing || partjoin::copy_disagreement(*file, copy)) {
        return false;
    }
    for (std::uint32_t part = 1; part <= file->shape->part_count; ++part) {
        const auto& store = file->parts[part - 1];
        const bool open = part == copy.header.part;
        const std::size_t lines = open ? copy.expected_lines : store.slot.size();
        if (!store.seen() && !open) {
            return false;
        }
        for (std::size_t i = 0; i < lines; ++i) {
            if (!(store.seen() && store.slot[i] != 0) && !(open && copy.good[i])) {
                return false;
            }
        }
    }
    scanner.end_of_input();
    return partjoin::is_complete(*file);
}

// The read commands partjoin's report names for what the file lacks.
std::vector<std::string> Fetcher::read_commands(const partjoin::JoinedFile& file) const
{
    std::vector<std::string> commands;
    const std::string report = partjoin::file_report(file, partjoin::Outcome{});
    std::size_t at = 0;
    while (at < report.size()) {
        const std::size_t stop = report.find('\n', at);
        const std::string_view line(report.data() + at, stop - at);
        if (line.starts_with(partjoin::remote_read_command)) {
            commands.emplace_back(line);
        }
        at = stop + 1;
    }
    return commands;
}

std::uint64_t Fetcher::expected_bytes(const partjoin::JoinedFile& file, const std::vector<std::uint32_t>& parts) const
{
    std::uint64_t bytes = 0;
    for (const auto part : parts) {
        bytes += (partjoin::lines_in_part(*file.shape, part) + 2) * coded_line_bytes;
    }
    return bytes;
}

void Fetcher::fetch(const WantedName& wanted)
{
    fetching = &wanted;
    for (int round = 0;; ++round) {
        if (!link && !connect()) {
            break;
        }
        const auto* file = file_of(wanted);
        chain_last.reset();
        chain_ended = false;
        cut_needed = false;
        round_bytes = 0;
        std::uint64_t expected = 0;
        bool asked = true;
        if (options.request || options.node_command) {
            asked = send_line(options.node_command ? *options.node_command + " " + wanted.header : wanted.header);
        } else if (file == nullptr || !file->shape) {
            asked = send_line("//RUN TORVEN " + wanted.header);
        } else {
            std::vector<std::uint32_t> parts;
            for (const auto& command : read_commands(*file)) {
                const auto part = format::parse_part_name(command.substr(partjoin::remote_read_command.size()));
                if (part) {
                    parts.push_back(part->part);
                }
                asked = asked && send_line(command);
            }
            chain_last = parts.empty() ? std::nullopt : std::optional(parts.back());
            expected = expected_bytes(*file, parts);
        }
        // Until a header tells how much is coming, only the station's own lines may come.
        round_budget = 2 * expected + round_allowance;
        progress.begin(wanted.header, expected);
        const Ending ending = asked ? receive_answer(wanted, options.timeout_ms, false) : Ending::closed;
        progress.end();
        if (ending == Ending::whole || ending == Ending::lost || whole(wanted)) {
            break;
        }
        if (ending == Ending::silent) {
            platform::print_log(errors, "partfetch: %s: no answer from the station in %d.%03d s\n",
                                wanted.header.c_str(), options.timeout_ms / 1000, options.timeout_ms % 1000);
            break;
        }
        if (ending == Ending::flood) {
            platform::print_log(errors, "partfetch: %s: the station sent %llu bytes without ending its answer\n",
                                wanted.header.c_str(), static_cast<unsigned long long>(round_bytes));
            link.reset();
            end_link_lines();
            break;
        }
        if (ending == Ending::closed || options.request) {
            link.reset();
            end_link_lines();
        }
        if (round >= options.tries) {
            break;
        }
    }
    fetching = nullptr;
}

bool Fetcher::connect()
{
    auto made = dial(options, services);
    if (!made) {
        platform::print_log(errors, "partfetch: cannot connect to %s: %s\n", link_name(options).c_str(),
                            made.error().reason.c_str());
        link_failed = true;
        return false;
    }
    link = std::move(*made);
    reader = std::make_unique<partjoin::LineReader>(pending);
    reader->waits_for_more = true;
    return pass_node();
}

// The --send lines, each after the answer to the one before; the answer to the last is waited
// for too, so that the request reaches the station and not what stands between.
bool Fetcher::pass_node()
{
    if (options.send.empty()) {
        return true;
    }
    static const WantedName none;
    // A greeting is waited for the settle time at most: a station may say nothing first.
    progress.begin("connecting", 0);
    Ending ending = receive_answer(none, options.settle_ms, true);
    for (std::size_t i = 0; i < options.send.size() && ending != Ending::closed && ending != Ending::lost; ++i) {
        if (!send_line(options.send[i])) {
            ending = Ending::closed;
            break;
        }
        ending = receive_answer(none, options.timeout_ms, true);
    }
    progress.end();
    if (ending == Ending::closed || ending == Ending::lost) {
        if (ending == Ending::closed) {
            platform::print_log(errors, "partfetch: %s closed the link before the request\n",
                                link_name(options).c_str());
        }
        link.reset();
        end_link_lines();
        link_failed = true;
        return false;
    }
    return true;
}

// A transfer still under way (the file became whole before its chain ended) is cut first. The
// station's goodbye and its close are waited for, a moment at most, so that the //Quit is read
// and not lost in a reset of a link closed with input unread.
void Fetcher::quit()
{
    if (cut_needed && !send_line("//CUT")) {
        return;
    }
    if (!send_line("//Quit")) {
        return;
    }
    const auto until = services.clock.now() + Milliseconds{options.settle_ms};
    for (auto left = until - services.clock.now(); left.count() > 0; left = until - services.clock.now()) {
        received.clear();
        const auto arrival = link->receive(received, static_cast<int>(left.count()));
        if (!arrival || *arrival == platform::Arrival::ended || !take_bytes(received)) {
            return;
        }
    }
}

bool Fetcher::send_line(std::string_view line)
{
    if (!link) {
        return false;
    }
    const auto sent = link->send(std::string(line) + options.line_end);
    if (!sent) {
        link.reset();
        end_link_lines();
        return false;
    }
    return true;
}

// Takes what arrives until the answer has ended. With `settle`, the answer to a --send line:
// it has ended once bytes came and then none for --settle, or the prompt; else the parts
// asked for, until the chain's end, the file whole, or --timeout without a byte.
Ending Fetcher::receive_answer(const WantedName& wanted, int wait_ms, bool settle)
{
    auto last_byte = services.clock.now();
    bool any = false;
    tail.clear();
    for (;;) {
        const auto quiet_for = services.clock.now() - last_byte;
        const int limit = settle && any ? options.settle_ms : wait_ms;
        if (quiet_for >= Milliseconds{limit}) {
            return settle ? Ending::chain : any ? Ending::timeout : Ending::silent;
        }
        received.clear();
        const auto arrival = link->receive(received, static_cast<int>(limit - quiet_for.count()));
        if (!arrival || *arrival == platform::Arrival::ended) {
            if (!arrival) {
                platform::print_log(errors, "partfetch: the link failed: %s\n", arrival.error().reason.c_str());
            }
            take_bytes(received);
            return Ending::closed;
        }
        if (received.empty()) {
            continue;
        }
        any = true;
        last_byte = services.clock.now();
        if (!take_bytes(received)) {
            return Ending::lost;
        }
        const auto end = tail.find_last_not_of("\r\n ");
        if (options.prompt && end != std::string::npos
            && std::string_view(tail).substr(0, end + 1).ends_with(*options.prompt)) {
            return Ending::chain;
        }
        if (settle) {
            continue;
        }
        if (whole_now(wanted)) {
            cut_needed = !chain_ended;
            return Ending::whole;
        }
        if (chain_ended) {
            return Ending::chain;
        }
        if (round_bytes > round_budget) {
            return Ending::flood;
        }
    }
}

// Into the capture first, then line by line into the parts.
bool Fetcher::take_bytes(std::string_view bytes)
{
    if (output_lost) {
        return false;
    }
    if (bytes.empty()) {
        return true;
    }
    if (const auto written = capture->file->append(bytes); !written) {
        platform::print_log(errors, "partfetch: the capture %s is lost: %s\n", capture->path.c_str(),
                            written.error().reason.c_str());
        output_lost = true;
        return false;
    }
    round_bytes += bytes.size();
    progress.received(bytes.size());
    const std::size_t keep = options.prompt ? options.prompt->size() + 8 : 0;
    tail.append(bytes.substr(bytes.size() > keep ? bytes.size() - keep : 0));
    if (tail.size() > keep) {
        tail.erase(0, tail.size() - keep);
    }
    pending.bytes = bytes;
    pending.taken = 0;
    while (const auto line = reader->next()) {
        take_line(*line);
    }
    return true;
}

// The link has gone: a line it cut is taken as it stands, and a part under way ends there.
void Fetcher::end_link_lines()
{
    if (reader) {
        reader->waits_for_more = false;
        pending.bytes = {};
        pending.taken = 0;
        while (const auto line = reader->next()) {
            take_line(*line);
        }
        reader.reset();
    }
    scanner.end_of_input();
}

void Fetcher::take_line(const partjoin::Line& line)
{
    // Header and stop lines are looked at before the scanner takes them. The part of a file not
    // asked for goes by: nothing of it is held, whatever its header names.
    probe.kind = partjoin::LineKind::text;
    if (line.text.starts_with(header_start) || line.text.starts_with(stop_start)) {
        partjoin::check_line(line, probe);
        if (probe.kind == partjoin::LineKind::header) {
            const bool asked = std::any_of(options.files.begin(), options.files.end(), [&](const WantedName& wanted) {
                return same_name(probe.header.name, wanted.header);
            });
            if (!asked) {
                scanner.end_of_input();
                if (!foreign) {
                    foreign = partjoin::shown_name(probe.header.name);
                }
                return;
            }
        }
    }
    scanner.take(line);
    if (fetching == nullptr) {
        return;
    }
    const auto& checked = probe;
    if (checked.kind == partjoin::LineKind::header && same_name(checked.header.name, fetching->header)) {
        if (!chain_last) {
            chain_last = checked.header.part_count;
        }
        if (progress.expected == 0) {
            const auto* file = file_of(*fetching);
            if (file != nullptr && file->shape) {
                std::vector<std::uint32_t> all;
                for (std::uint32_t part = 1; part <= file->shape->part_count; ++part) {
                    all.push_back(part);
                }
                progress.expect(expected_bytes(*file, all));
                round_budget = 2 * progress.expected + round_allowance;
            }
        }
        progress.part_started(checked.header.part, checked.header.part_count);
    } else if (checked.kind == partjoin::LineKind::stop) {
        const std::string base = fetching->header.substr(0, fetching->header.find('.'));
        if (same_name(checked.stop.short_name, base)) {
            progress.part_ended(checked.stop.part, checked.stop.part_count);
            chain_ended = chain_ended || (chain_last && checked.stop.part == *chain_last);
        }
    }
}

int Fetcher::finish(platform::WholeFileDirectory& directory)
{
    partjoin::Options written;
    written.force = options.force;
    int code = partjoin::exit_complete;
    bool all_whole = true;
    for (const auto& wanted : options.files) {
        const auto* found = file_of(wanted);
        partjoin::JoinedFile nothing;
        nothing.name = wanted.header;
        const partjoin::JoinedFile& file = found != nullptr ? *found : nothing;
        const partjoin::Outcome outcome =
            partjoin::is_complete(file) ? partjoin::write_joined(file, written, &directory) : partjoin::Outcome{};
        if (outcome.kind != partjoin::Outcome::Kind::written) {
            all_whole = false;
        }
        if (!platform::write_text(out, partjoin::file_report(file, outcome))) {
            output_lost = true;
        }
        code = std::max(code, partjoin::exit_code_of(outcome));
    }
    if (foreign) {
        platform::print_log(errors, "partfetch: the station sent parts of \"%s\", which was not asked for\n",
                            platform::dos::printable(*foreign).c_str());
    }
    if (all_whole && !options.keep_capture && !output_lost) {
        for (auto& held : captures) {
            held.file.reset();
            if (const auto removed = services.captures.remove(held.path); !removed) {
                platform::print_log(errors, "partfetch: cannot remove the capture %s: %s\n", held.path.c_str(),
                                    removed.error().reason.c_str());
            }
        }
    }
    if (link_failed) {
        code = std::max(code, partjoin::exit_trouble);
    }
    if (output_lost) {
        code = platform::exit_output_error;
    }
    return code;
}

} // namespace

int run(std::span<const std::string_view> args, const Services& services, platform::ByteSink& out,
        platform::ByteSink& errors)
{
    const auto parsed = parse_options(args);
    if (!parsed.options) {
        platform::print_log(errors, "partfetch: %s\n%s", parsed.error.c_str(), usage_text);
        return partjoin::exit_trouble;
    }
    if (parsed.options->help) {
        platform::write_text(out, usage_text);
        return partjoin::exit_complete;
    }
    Fetcher fetcher(*parsed.options, services, out, errors);
    return fetcher.run();
}

} // namespace partfetch
