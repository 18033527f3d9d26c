/*
 * Starts child programs on Windows for the tests, collects what they print and how they end, and
 * can hold one still in mid-run. start_program files the process and thread handles in a shared
 * map under the process id, and the later calls find them there through the pid in RunningProgram.
 * finish_program takes the program out of that map and closes its handles, so stopping and
 * continuing must come before it. The helpers for POSIX facilities, such as signals, FIFOs and
 * other users, only report that they are unavailable.
 */
#include "tests/support/host.h"
#include "tests/support/run_program.h"

#include "platform/files.h"
#include "platform/win32/wide.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace test_support {
namespace {

using platform::win32::widen;

// One argument as the C runtime's command-line parser reads it back: quoted when it holds
// blanks or quotes (or is empty), a quote escaped, and the backslashes before a quote doubled.
std::wstring quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character shows their meaning: before a quote,
        // n of them become 2n+1, the extra one escaping the quote, and before anything else they
        // stay as they are. So a\"b is written a\\\"b, while a\b keeps its single backslash.
        text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        text += c;
        backslashes = 0;
    }
    text.append(2 * backslashes, L'\\');
    return text + L'"';
}

} // namespace

const bool posix_host = false;
const int hangup_signal = 0;
const int interrupt_signal = 0;
const int terminate_signal = 0;

std::string unprivileged_unavailable()
{
    return "Windows's read-only attribute does not bind directories, and a process takes no other user's rights";
}

// Neither function is called; the empty result tells the caller that nothing was run.
std::optional<std::string> in_child(const std::function<bool()>&, const std::function<std::string()>&)
{
    return std::nullopt;
}

std::optional<std::string> as_unprivileged_user(const std::function<std::string()>&)
{
    return std::nullopt;
}

std::optional<ProgramResult> run_unprivileged(const std::string&, const std::vector<std::string>&,
                                              const std::map<std::string, std::string>&)
{
    return std::nullopt;
}

bool local_time_is_utc()
{
    TIME_ZONE_INFORMATION zone{};
    const DWORD kind = ::GetTimeZoneInformation(&zone);
    // Bias and DaylightBias are in minutes. A zone at UTC in winter but with summer time, having
    // Bias 0 and DaylightBias -60, gives false all year; TIME_ZONE_ID_UNKNOWN means the zone has
    // no summer time, so its DaylightBias does not count.
    return zone.Bias == 0 && (kind == TIME_ZONE_ID_UNKNOWN || zone.DaylightBias == 0);
}

FileSizeLimit::FileSizeLimit(std::uint64_t) {}

FileSizeLimit::~FileSizeLimit() = default;

struct DirectoryTurn::Holder {
    std::unique_ptr<platform::OutputDirectory> directory;
};

DirectoryTurn::DirectoryTurn(const std::string& path) : holder(std::make_unique<Holder>())
{
    platform::HostFileService files;
    auto opened = files.open_output_directory(path, "");
    // When the directory cannot be opened, held is false and the holder keeps a null pointer.
    held = opened.ok();
    if (held) {
        holder->directory = std::move(*opened);
    }
}

DirectoryTurn::~DirectoryTurn() = default;

bool make_fifo(const std::string&)
{
    return false;
}

bool send_signal(const RunningProgram&, int)
{
    return false;
}

namespace {

// The process and its one thread of every program started and not yet finished, by its id.
std::mutex started_lock;
std::map<int, std::pair<HANDLE, HANDLE>> started;

// Gives copies of the handles, which finish_program still closes; a pid not in the map, such as
// the -1 of a failed start, gives two nulls.
std::pair<HANDLE, HANDLE> handles_of(const RunningProgram& running)
{
    const std::lock_guard<std::mutex> held(started_lock);
    const auto found = started.find(running.pid);
    return found == started.end() ? std::pair<HANDLE, HANDLE>{nullptr, nullptr} : found->second;
}

void read_to_end(int descriptor, std::string& text)
{
    char buffer[4096];
    // _read gives 0 once every write end of the pipe is closed and -1 on an error; both end the
    // loop.
    for (int got; (got = ::_read(descriptor, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::_close(descriptor);
}

} // namespace

RunningProgram start_program(const std::string& program, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& environment, const std::string& directory,
                             const std::string& input)
{
    const std::wstring application = widen(program);
    std::wstring command_line = quoted(application);
    for (const auto& arg : args) {
        command_line += L' ' + quoted(widen(arg));
    }
    // name=value strings, each ended by a zero, and one more zero after the last.
    std::wstring block;
    for (const auto& setting : environment_words(environment)) {
        block += widen(setting);
        block += L'\0';
    }
    block += L'\0';
    // A Unicode block must end in two zero characters. With one setting, A=1, its own zero and the
    // final one make the pair; with none, only the final one is there, so a second is added.
    if (environment.empty()) {
        block += L'\0';
    }
    const std::wstring working_directory = widen(directory);

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE output = nullptr;
    HANDLE child_output = nullptr;
    HANDLE error = nullptr;
    HANDLE child_error = nullptr;
    if (!::CreatePipe(&output, &child_output, &inheritable, 0)
        || !::CreatePipe(&error, &child_error, &inheritable, 0)) {
        throw std::runtime_error("CreatePipe failed");
    }
    ::SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(error, HANDLE_FLAG_INHERIT, 0);
    const HANDLE null_input =
        ::CreateFileW(input.empty() ? L"NUL" : widen(input).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inheritable, OPEN_EXISTING, 0, nullptr);

    // The child inherits these three handles and no other: a file that another thread of the
    // test has open at that moment (C library files are inheritable) would otherwise stay open
    // in the child for its whole run, and no one could replace that file meanwhile.
    std::vector<HANDLE> inherited{null_input, child_output, child_error};
    // The first call has no list to fill and only reports the size needed; the second sets up the
    // list in a buffer of that size.
    SIZE_T attributes_size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attributes_size);
    std::vector<unsigned char> attributes(attributes_size);
    const auto attribute_list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    ::InitializeProcThreadAttributeList(attribute_list, 1, 0, &attributes_size);
    ::UpdateProcThreadAttribute(attribute_list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                inherited.size() * sizeof(HANDLE), nullptr, nullptr);

    STARTUPINFOEXW startup{};
    // The size is that of the extended structure, which together with EXTENDED_STARTUPINFO_PRESENT
    // makes CreateProcessW read the attribute list behind the ordinary startup data.
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null_input;
    startup.StartupInfo.hStdOutput = child_output;
    startup.StartupInfo.hStdError = child_error;
    startup.lpAttributeList = attribute_list;
    PROCESS_INFORMATION process{};
    const bool begun =
        ::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                         CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, block.data(),
                         directory.empty() ? nullptr : working_directory.c_str(), &startup.StartupInfo, &process);
    ::DeleteProcThreadAttributeList(attribute_list);
    // The parent's copies of the write ends must go, or the pipes would never reach their end and
    // read_to_end would wait forever.
    for (const HANDLE handle : inherited) {
        ::CloseHandle(handle);
    }
    // The descriptors take over the pipe handles, so the _close in read_to_end closes those too.
    // Binary mode keeps the bytes exact, without turning CR LF into LF.
    RunningProgram running{-1, ::_open_osfhandle(reinterpret_cast<std::intptr_t>(output), _O_RDONLY | _O_BINARY),
                           ::_open_osfhandle(reinterpret_cast<std::intptr_t>(error), _O_RDONLY | _O_BINARY)};
    // A failed start does not throw: pid stays -1, and finish_program reports it as exit code 127.
    if (begun) {
        running.pid = static_cast<int>(process.dwProcessId);
        const std::lock_guard<std::mutex> held(started_lock);
        started[running.pid] = {process.hProcess, process.hThread};
    }
    return running;
}

ProgramResult finish_program(RunningProgram& running, std::chrono::milliseconds time_limit)
{
    ProgramResult result;
    // Each pipe has its own reader, since a program blocked on one full pipe would never finish
    // while only the other was read. This thread stays free to watch the time limit.
    std::thread error_reader([&] { read_to_end(running.error, result.error); });
    const auto [process, thread] = handles_of(running);
    std::thread output_reader([&] { read_to_end(running.output, result.output); });
    if (process == nullptr) {
        output_reader.join();
        error_reader.join();
        result.exit_code = 127; // as a POSIX child that cannot exec its program
        running = {};
        return result;
    }
    if (::WaitForSingleObject(process, static_cast<DWORD>(time_limit.count())) == WAIT_TIMEOUT) {
        result.timed_out = true;
        ::TerminateProcess(process, 1);
        ::WaitForSingleObject(process, INFINITE);
    }
    // Joined only after the process has ended, so that output still in the pipes is collected too.
    output_reader.join();
    error_reader.join();
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    // A process ended by an exception (an access violation, an abort) ends with an NTSTATUS
    // error code: it did not exit normally.
    result.exit_code = code >= 0xC0000000u ? -1 : static_cast<int>(code);
    ::CloseHandle(process);
    ::CloseHandle(thread);
    {
        const std::lock_guard<std::mutex> held(started_lock);
        started.erase(running.pid);
    }
    running = {};
    return result;
}

bool stop_when(const RunningProgram& running, const std::function<bool()>& wanted)
{
    const auto [process, thread] = handles_of(running);
    // The pause stands in the loop header so that it also follows each continue.
    for (;; ::Sleep(1)) {
        if (process == nullptr || ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
            return false;
        }
        if (!wanted()) {
            continue;
        }
        ::SuspendThread(thread);
        // The state may have moved on between the first check and the suspension, so only a check
        // made while the thread stands still counts.
        if (wanted()) {
            // The thread stays suspended; without continue_program, finish_program would wait out
            // its time limit and kill the program.
            return true;
        }
        ::ResumeThread(thread);
    }
}

void continue_program(const RunningProgram& running)
{
    ::ResumeThread(handles_of(running).second);
}

} // namespace test_support
