// korva_test_child.exe: the program the Windows tests of the process layer and the update lock
// start, standing in for the game, a probe or a second launcher. It reads its own command line
// with CommandLineToArgvW, the rules a Windows child splits its arguments by, and writes through
// the raw standard handles, so every byte it prints is a byte it was given or chose.
//
//   args <a>...                  each argument as [a], in UTF-8
//   env                          its environment, one NAME=value per line
//   cwd                          its working directory and a line break
//   out-err                      "out\n" to standard output, "err\n" to error output
//   flood <bytes> <code>         "out", "err", then <bytes> NUL bytes; exits with <code>
//   sleep <ms>
//   startup                      show=<wShowWindow, or none> console=<yes|no>
//   handles <value>...           [file name] of its standard output, then for each handle value
//                                [file name] of the open file it names, or [closed]
//   tree <report>                starts itself sleeping, writes "<own pid> <its pid>" to <report>, sleeps
//   relay <inherit|closed>       starts itself out-err with Output::inherit (after closing its
//                                own standard streams for "closed") and exits with its exit code
//   lock <dir> <report> <then>   takes the update lock of <dir>, then per <then>:
//                                  hold: writes "locked" to <report> and stays
//                                  layer/plain: starts itself sleeping through the process layer,
//                                    or through CreateProcessW inheriting every inheritable
//                                    handle, writes "locked <its pid>" to <report>
//                                and ends without releasing anything, the way a crashed launcher
//                                ends; "busy" in <report> and exit code 3 when the lock is taken.
// A write to a standard stream that fails ends the program with exit code 5.
#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/process.h"
#include "core/update_lock.h"

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

void write_to(DWORD which, const std::string& bytes) {
    HANDLE handle = GetStdHandle(which);
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 16));
        if (!WriteFile(handle, bytes.data() + done, chunk, &n, nullptr) || n == 0) ExitProcess(5);
        done += n;
    }
}

void out(const std::string& bytes) {
    write_to(STD_OUTPUT_HANDLE, bytes);
}

// Whole or not at all: written beside and renamed into place, so a reader never sees half of it.
void report(const std::wstring& file, const std::string& text) {
    std::wstring temporary = file + L".tmp";
    HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) ExitProcess(6);
    std::string line = text + "\n";
    DWORD n = 0;
    bool written = WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &n, nullptr) && n == line.size();
    CloseHandle(handle);
    if (!written || !MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) ExitProcess(6);
}

std::wstring own_path() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

// Itself, sleeping for a minute, started with a plain CreateProcessW that passes on every
// inheritable handle (as any program the launcher starts may do with its own children).
DWORD start_sleeper_plainly() {
    std::wstring command = L"\"" + own_path() + L"\" sleep 60000";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION created{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &created))
        ExitProcess(7);
    CloseHandle(created.hThread);
    CloseHandle(created.hProcess);
    return created.dwProcessId;
}

int hold_lock(const std::vector<std::wstring>& args) {
    if (args.size() < 5) return 2;
    std::wstring file = args[3], then = args[4];
    try {
        korva::core::UpdateLock lock{std::filesystem::path(args[2])};
        if (then == L"hold") {
            report(file, "locked");
            Sleep(INFINITE);
        }
        DWORD grandchild = 0;
        if (then == L"layer")
            grandchild = static_cast<DWORD>(korva::core::Process::start({utf8(own_path()), "sleep", "60000"}).pid());
        else if (then == L"plain")
            grandchild = start_sleeper_plainly();
        else
            return 2;
        report(file, "locked " + std::to_string(grandchild));
        TerminateProcess(GetCurrentProcess(), 0);  // no destructor runs: the lock is never released by hand
        return 0;
    } catch (const korva::RuntimeError&) {
        report(file, "busy");
        return 3;
    }
}

int relay(const std::wstring& mode) {
    if (mode == L"closed") {
        SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
        SetStdHandle(STD_ERROR_HANDLE, INVALID_HANDLE_VALUE);
    }
    korva::core::ProcessOptions options;
    options.output = korva::core::Output::inherit;
    return korva::core::Process::start({utf8(own_path()), "out-err"}, options).wait();
}

std::string handle_name(HANDLE handle) {
    DWORD flags = 0;
    if (!GetHandleInformation(handle, &flags)) return "[closed]";
    // Any other kind of handle under the same value is not the one that was passed on.
    if (GetFileType(handle) != FILE_TYPE_DISK) return "[closed]";
    std::wstring name(32768, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), 0);
    name.resize(length);
    return "[" + utf8(name) + "]";
}

HANDLE handle_value(const std::wstring& text) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(text.c_str(), nullptr, 10)));
}

int run(const std::vector<std::wstring>& args) {
    if (args.size() < 2) return 2;
    const std::wstring& command = args[1];
    if (command == L"args") {
        std::string text;
        for (std::size_t i = 2; i < args.size(); ++i) text += "[" + utf8(args[i]) + "]";
        out(text);
    } else if (command == L"env") {
        std::string text;
        wchar_t* block = GetEnvironmentStringsW();
        for (const wchar_t* entry = block; *entry; entry += std::wcslen(entry) + 1) text += utf8(entry) + "\n";
        FreeEnvironmentStringsW(block);
        out(text);
    } else if (command == L"cwd") {
        std::wstring directory(32768, L'\0');
        directory.resize(GetCurrentDirectoryW(static_cast<DWORD>(directory.size()), directory.data()));
        out(utf8(directory) + "\n");
    } else if (command == L"out-err") {
        out("out\n");
        write_to(STD_ERROR_HANDLE, "err\n");
    } else if (command == L"flood" && args.size() == 4) {
        out("out");
        write_to(STD_ERROR_HANDLE, "err");
        out(std::string(std::stoul(args[2]), '\0'));
        return std::stoi(args[3]);
    } else if (command == L"sleep" && args.size() == 3) {
        Sleep(static_cast<DWORD>(std::stoul(args[2])));
    } else if (command == L"startup") {
        STARTUPINFOW startup{};
        GetStartupInfoW(&startup);
        std::string show =
            startup.dwFlags & STARTF_USESHOWWINDOW ? std::to_string(startup.wShowWindow) : std::string("none");
        out("show=" + show + " console=" + (GetConsoleCP() != 0 ? "yes" : "no"));
    } else if (command == L"handles") {
        std::string text = handle_name(GetStdHandle(STD_OUTPUT_HANDLE));
        for (std::size_t i = 2; i < args.size(); ++i) text += handle_name(handle_value(args[i]));
        out(text);
    } else if (command == L"tree" && args.size() == 3) {
        DWORD grandchild = start_sleeper_plainly();
        report(args[2], std::to_string(GetCurrentProcessId()) + " " + std::to_string(grandchild));
        Sleep(INFINITE);
    } else if (command == L"relay" && args.size() == 3) {
        return relay(args[2]);
    } else if (command == L"lock") {
        return hold_lock(args);
    } else {
        return 2;
    }
    return 0;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return 2;
    std::vector<std::wstring> args(argv, argv + count);
    LocalFree(argv);
    try {
        return run(args);
    } catch (const std::exception& error) {
        write_to(STD_ERROR_HANDLE, std::string(error.what()) + "\n");
        return 4;
    }
}

#endif  // _WIN32
