#pragma once
// Helpers for the Windows tests that start korva_test_child.exe (tests/core/test_child.cpp) and
// follow the processes it starts in turn.
#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "core/path_text.h"

namespace korva::test {

// The test program that runs now.
inline std::filesystem::path this_program() {
    std::wstring path(32768, L'\0');  // the longest path Windows has
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

// The test child, built beside the test program.
inline std::filesystem::path test_child() {
    return this_program().parent_path() / "korva_test_child.exe";
}

// The child's path as a process argument.
inline std::string test_child_arg() {
    return core::utf8_of(test_child());
}

// Whether these tests run under Wine rather than Windows: for the few places where Wine does
// more than Windows would.
inline bool under_wine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The line the child wrote whole to `file` (without its line break), waiting up to `timeout`
// for it; empty when it never came.
inline std::string read_report(const std::filesystem::path& file, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        std::ifstream in(file, std::ios::binary);
        std::string line;
        if (std::getline(in, line) && !in.eof()) return line;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

// Whether the process `pid` has ended, or is gone altogether, within `timeout`.
inline bool process_ended(DWORD pid, std::chrono::milliseconds timeout) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process any more
    DWORD result = WaitForSingleObject(process, static_cast<DWORD>(timeout.count()));
    CloseHandle(process);
    return result == WAIT_OBJECT_0;
}

inline void kill_process(DWORD pid) {
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
        TerminateProcess(process, 9);
        WaitForSingleObject(process, 10000);
        CloseHandle(process);
    }
}

}  // namespace korva::test

#endif  // _WIN32
