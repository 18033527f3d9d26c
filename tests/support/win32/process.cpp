#include "tests/support/run_program.h"

#include "platform/win32/wide.h"

#include <windows.h>

#include <mutex>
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

// While one thread makes the pipe end inheritable and starts its child, no other child may be
// started: it would inherit that end too and hold the pipe open past the first child's end.
std::mutex process_start;

} // namespace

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
    PROCESS_INFORMATION process{};
    HANDLE output = nullptr;
    {
        const std::lock_guard<std::mutex> starting(process_start);
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE child_output = nullptr;
        if (!::CreatePipe(&output, &child_output, &inheritable, 0)) {
            throw std::runtime_error("CreatePipe failed");
        }
        ::SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
        const HANDLE null_input = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                                OPEN_EXISTING, 0, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = null_input;
        startup.hStdOutput = child_output;
        startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
        const bool started = ::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                              CREATE_UNICODE_ENVIRONMENT, block.data(),
                                              directory.empty() ? nullptr : working_directory.c_str(), &startup,
                                              &process);
        ::CloseHandle(child_output);
        ::CloseHandle(null_input);
        if (!started) {
            ::CloseHandle(output);
            result.exit_code = 127; // as a POSIX child that cannot exec its program
            return result;
        }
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
