#include "tests/support/host.h"
#include "tests/support/run_program.h"

#include "platform/win32/wide.h"

#include <windows.h>

#include <stdexcept>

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
        text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        text += c;
        backslashes = 0;
    }
    text.append(2 * backslashes, L'\\');
    return text + L'"';
}

} // namespace

const bool posix_host = false;

bool local_time_is_utc()
{
    TIME_ZONE_INFORMATION zone{};
    const DWORD kind = ::GetTimeZoneInformation(&zone);
    return zone.Bias == 0 && (kind == TIME_ZONE_ID_UNKNOWN || zone.DaylightBias == 0);
}

FileSizeLimit::FileSizeLimit(std::uint64_t) {}

FileSizeLimit::~FileSizeLimit() = default;

ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& environment, const std::string& directory)
{
    const std::wstring application = widen(program);
    std::wstring command_line = quoted(application);
    for (const auto& arg : args) {
        command_line += L' ' + quoted(widen(arg));
    }
    // name=value strings, each ended by a zero, and one more zero after the last.
    std::wstring block;
    for (const auto& [name, value] : environment) {
        block += widen(name + "=" + value);
        block += L'\0';
    }
    block += L'\0';
    if (environment.empty()) {
        block += L'\0';
    }
    const std::wstring working_directory = widen(directory);

    ProgramResult result;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE output = nullptr;
    HANDLE child_output = nullptr;
    if (!::CreatePipe(&output, &child_output, &inheritable, 0)) {
        throw std::runtime_error("CreatePipe failed");
    }
    ::SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
    const HANDLE null_input = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                            OPEN_EXISTING, 0, nullptr);
    HANDLE child_error = nullptr;
    ::DuplicateHandle(::GetCurrentProcess(), ::GetStdHandle(STD_ERROR_HANDLE), ::GetCurrentProcess(), &child_error, 0,
                      TRUE, DUPLICATE_SAME_ACCESS);

    // The child inherits these three handles and no other: a file that another thread of the
    // test has open at that moment (C library files are inheritable) would otherwise stay open
    // in the child for its whole run, and no one could replace that file meanwhile.
    std::vector<HANDLE> inherited{null_input, child_output};
    if (child_error != nullptr) {
        inherited.push_back(child_error);
    }
    SIZE_T attributes_size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attributes_size);
    std::vector<unsigned char> attributes(attributes_size);
    const auto attribute_list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    ::InitializeProcThreadAttributeList(attribute_list, 1, 0, &attributes_size);
    ::UpdateProcThreadAttribute(attribute_list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                inherited.size() * sizeof(HANDLE), nullptr, nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null_input;
    startup.StartupInfo.hStdOutput = child_output;
    startup.StartupInfo.hStdError = child_error;
    startup.lpAttributeList = attribute_list;
    PROCESS_INFORMATION process{};
    const bool started =
        ::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                         CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, block.data(),
                         directory.empty() ? nullptr : working_directory.c_str(), &startup.StartupInfo, &process);
    ::DeleteProcThreadAttributeList(attribute_list);
    for (const HANDLE handle : inherited) {
        ::CloseHandle(handle);
    }
    if (!started) {
        ::CloseHandle(output);
        result.exit_code = 127; // as a POSIX child that cannot exec its program
        return result;
    }
    char buffer[4096];
    for (DWORD got = 0; ::ReadFile(output, buffer, sizeof buffer, &got, nullptr) && got > 0;) {
        result.output.append(buffer, got);
    }
    ::CloseHandle(output);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    // A process ended by an exception (an access violation, an abort) ends with an NTSTATUS
    // error code: it did not exit normally.
    result.exit_code = code >= 0xC0000000u ? -1 : static_cast<int>(code);
    return result;
}

} // namespace test_support
