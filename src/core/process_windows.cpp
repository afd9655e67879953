// Windows branch of core/process.h: CreateProcessW with the program file found by our own rules
// (PATH alone; never a batch file) and an explicit list of the handles the child may inherit (so
// two children started at once never pick up each other's pipes), started suspended and put into
// a job object before it runs, so stopping it reaches everything it started. Where the job cannot
// be used (an outer job that forbids nesting), taskkill /T stops the tree instead.
#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/file_handle.h"
#include "core/os_error.h"
#include "core/path_text.h"
#include "core/process.h"
#include "core/process_shared.h"

namespace korva::core {

namespace {

using Clock = std::chrono::steady_clock;

// Win32 reports a failed open as INVALID_HANDLE_VALUE but a failed job or process as NULL.
FileHandle owned(HANDLE handle) {
    return FileHandle(handle ? handle : FileHandle::invalid());
}

std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    int size =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) throw ValueError("Process argument or environment is not UTF-8 text");
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string narrow(const wchar_t* text, std::size_t length) {
    if (length == 0) return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(size, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size, nullptr, nullptr);
    return out;
}

std::vector<std::string> our_environment() {
    std::vector<std::string> entries;
    wchar_t* block = GetEnvironmentStringsW();
    if (!block) return entries;
    for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1)
        entries.push_back(narrow(entry, wcslen(entry)));
    FreeEnvironmentStringsW(block);
    return entries;
}

// CreateProcessW wants the block sorted by name without regard to case, each entry
// NUL-terminated and the whole block ended by one more NUL.
std::wstring environment_block(const std::vector<std::string>& entries) {
    std::vector<std::wstring> wide;
    for (const std::string& entry : entries) wide.push_back(widen(entry));
    std::sort(wide.begin(), wide.end(), [](const std::wstring& a, const std::wstring& b) {
        auto name = [](const std::wstring& entry) { return entry.substr(0, entry.find(L'=', 1)); };
        std::wstring left = name(a), right = name(b);
        return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                    static_cast<int>(right.size()), TRUE) == CSTR_LESS_THAN;
    });
    std::wstring block;
    for (const std::wstring& entry : wide) {
        block += entry;
        block += L'\0';
    }
    if (wide.empty()) block += L'\0';
    block += L'\0';
    return block;
}

SECURITY_ATTRIBUTES inheritable() {
    return SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
}

FileHandle open_null(DWORD access) {
    SECURITY_ATTRIBUTES attributes = inheritable();
    FileHandle handle(
        CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, OPEN_EXISTING, 0, nullptr));
    if (!handle.valid()) throw last_os_error("Cannot open the null device");
    return handle;
}

// The log file is appended to and never followed through a link or junction: the reparse point
// itself is opened, recognised and refused.
FileHandle open_append(const std::filesystem::path& path) {
    SECURITY_ATTRIBUTES attributes = inheritable();
    FileHandle handle(CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.valid()) throw last_os_error("Cannot open " + path.string());
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &info, sizeof info))
        throw last_os_error("Cannot inspect " + path.string());
    if (info.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
        throw ValueError("Process output file is a link or a directory: " + path.string());
    return handle;
}

FileHandle inheritable_copy(DWORD which) {
    HANDLE ours = GetStdHandle(which);
    if (!ours || ours == INVALID_HANDLE_VALUE) return open_null(GENERIC_WRITE);
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), ours, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        throw last_os_error("Cannot pass on the standard output");
    return FileHandle(copy);
}

// Read end (ours, not inheritable) first, write end (the child's) second.
std::pair<FileHandle, FileHandle> make_pipe() {
    SECURITY_ATTRIBUTES attributes = inheritable();
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &attributes, 0)) throw last_os_error("Cannot create a pipe");
    FileHandle read_handle(read_end), write_handle(write_end);
    if (!SetHandleInformation(read_handle.get(), HANDLE_FLAG_INHERIT, 0)) throw last_os_error("Cannot create a pipe");
    return {std::move(read_handle), std::move(write_handle)};
}

// The only handles the child inherits: its three standard streams.
class InheritedHandles {
public:
    explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        std::sort(handles_.begin(), handles_.end());
        handles_.erase(std::unique(handles_.begin(), handles_.end()), handles_.end());  // duplicates are refused
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!InitializeProcThreadAttributeList(list_, 1, 0, &size))
            throw last_os_error("Cannot prepare a child process");
        if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            DeleteProcThreadAttributeList(list_);
            throw last_os_error("Cannot prepare a child process");
        }
    }
    ~InheritedHandles() { DeleteProcThreadAttributeList(list_); }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;
    LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<unsigned char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Where a Win32 call that fills a buffer with text put it: called with a growing buffer until
// the text fits. Empty when the call failed (GetLastError tells why).
template <class Call>
std::wstring filled(Call call) {
    std::wstring text(MAX_PATH, L'\0');
    while (true) {
        DWORD length = call(text.data(), static_cast<DWORD>(text.size()));
        if (length == 0) return {};
        if (length < text.size()) {
            text.resize(length);
            return text;
        }
        text.resize(length);  // what it needs, the terminating NUL included
    }
}

// The program file to start. CreateProcessW left to search on its own would look in the
// launcher's own folder and its working directory before PATH, where a program planted under a
// common name (java, taskkill) would run in place of the real one. So a bare name is looked up
// on our PATH alone and a path with a directory is taken from our working directory; either
// gets ".exe" when it has no extension, as CreateProcessW would add it.
std::wstring program_file(const std::string& program) {
    std::wstring name = widen(program);
    std::wstring search_path;
    if (name.find_first_of(L"\\/:") == std::wstring::npos) {
        search_path =
            filled([](wchar_t* buffer, DWORD size) { return GetEnvironmentVariableW(L"PATH", buffer, size); });
        if (search_path.empty()) throw os_error(ERROR_FILE_NOT_FOUND, "Cannot find " + program + " on PATH");
    } else {
        name = std::filesystem::absolute(std::filesystem::path(name)).wstring();
    }
    // With a search path only its folders are searched; an absolute name is only checked.
    std::wstring found = filled([&](wchar_t* buffer, DWORD size) {
        return SearchPathW(search_path.empty() ? nullptr : search_path.c_str(), name.c_str(), L".exe", size, buffer,
                           nullptr);
    });
    if (found.empty()) throw last_os_error("Cannot start " + program);
    // CreateProcessW runs a batch file through cmd.exe, which reads the command line by its own
    // rules: "&", "|" and "%" in an argument would run commands of their own. Windows drops
    // trailing dots and spaces from a name, so "x.cmd. " is a batch file too.
    std::wstring name_only = found.substr(0, found.find_last_not_of(L". ") + 1);
    std::wstring extension = std::filesystem::path(name_only).extension().wstring();
    for (const wchar_t* batch : {L".bat", L".cmd"}) {
        if (CompareStringOrdinal(extension.c_str(), -1, batch, -1, TRUE) == CSTR_EQUAL)
            throw ValueError("Batch files are not started: " + program);
    }
    return found;
}

DWORD wait_milliseconds(Clock::duration left) {
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<DWORD>(std::clamp<decltype(ms)>(ms, 0, INFINITE - 1));
}

}  // namespace

struct Process::Impl {
    DWORD pid = 0;
    FileHandle process;
    FileHandle job;  // empty when the child could not be put into a job of its own
    FileHandle output;
    FileHandle errors;
    std::mutex mutex;  // guards finished and exit_code
    bool finished = false;
    int exit_code = 0;
};

Process::Process(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Process::Process(Process&&) noexcept = default;

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        Process old(std::move(impl_));
        impl_ = std::move(other.impl_);
    }
    return *this;
}

// Windows keeps no zombies: closing the handles is all that is left to do.
Process::~Process() = default;

std::int64_t Process::pid() const {
    return impl_->pid;
}

Process Process::start(const std::vector<std::string>& args, const ProcessOptions& options) {
    validate_process_request(args, options);
    std::wstring command = widen(windows_command_line(args));
    std::wstring program = program_file(args.front());
    std::wstring environment = environment_block(child_environment(our_environment(), options, true));
    std::wstring directory = options.working_directory.wstring();

    FileHandle input = open_null(GENERIC_READ);
    FileHandle output, errors, output_read, errors_read;
    switch (options.output) {
        case Output::discard:
            output = open_null(GENERIC_WRITE);
            break;
        case Output::inherit:
            output = inheritable_copy(STD_OUTPUT_HANDLE);
            errors = inheritable_copy(STD_ERROR_HANDLE);
            break;
        case Output::file:
            output = open_append(options.output_file);
            break;
        case Output::pipe:
            std::tie(output_read, output) = make_pipe();
            if (options.separate_error_output) std::tie(errors_read, errors) = make_pipe();
            break;
    }
    HANDLE error_handle = errors.valid() ? errors.get() : output.get();
    InheritedHandles inherited({input.get(), output.get(), error_handle});

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = output.get();
    startup.StartupInfo.hStdError = error_handle;
    startup.lpAttributeList = inherited.list();
    DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED |
                  static_cast<DWORD>(options.windows_creation_flags);
    if (options.hidden) {
        flags |= CREATE_NO_WINDOW;
        startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
        startup.StartupInfo.wShowWindow = SW_HIDE;
    }

    PROCESS_INFORMATION created{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, flags, environment.data(),
                        directory.empty() ? nullptr : directory.c_str(), &startup.StartupInfo, &created))
        throw last_os_error("Cannot start " + args.front());
    FileHandle process = owned(created.hProcess), thread = owned(created.hThread);

    // Into the job before its first instruction runs, so nothing it starts can escape the job.
    FileHandle job = owned(CreateJobObjectW(nullptr, nullptr));
    if (job.valid() && !AssignProcessToJobObject(job.get(), process.get())) job.reset();
    if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        FileSystemError error = last_os_error("Cannot start " + args.front());
        TerminateProcess(process.get(), 1);
        throw error;
    }

    auto impl = std::make_unique<Impl>();
    impl->pid = created.dwProcessId;
    impl->process = std::move(process);
    impl->job = std::move(job);
    impl->output = std::move(output_read);
    impl->errors = std::move(errors_read);
    return Process(std::move(impl));
}

std::optional<int> Process::wait_for(std::chrono::milliseconds timeout) {
    Clock::time_point deadline = Clock::now() + timeout;
    while (true) {
        {
            std::lock_guard lock(impl_->mutex);
            if (impl_->finished) return impl_->exit_code;
        }
        DWORD result = WaitForSingleObject(impl_->process.get(), wait_milliseconds(deadline - Clock::now()));
        if (result == WAIT_FAILED) throw last_os_error("Cannot wait for process " + std::to_string(impl_->pid));
        if (result == WAIT_TIMEOUT) {
            if (Clock::now() >= deadline) return std::nullopt;
            continue;
        }
        DWORD code = 0;
        if (!GetExitCodeProcess(impl_->process.get(), &code))
            throw last_os_error("Cannot read the exit code of process " + std::to_string(impl_->pid));
        std::lock_guard lock(impl_->mutex);
        impl_->finished = true;
        impl_->exit_code = static_cast<int>(code);
        return impl_->exit_code;
    }
}

void Process::kill_tree() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->finished) return;
    if (impl_->job.valid()) {
        if (!TerminateJobObject(impl_->job.get(), 1))
            throw last_os_error("Cannot stop process " + std::to_string(impl_->pid));
        return;
    }
    try {
        // The system's own taskkill, never one found on a search path.
        std::wstring system = filled([](wchar_t* buffer, DWORD size) { return GetSystemDirectoryW(buffer, size); });
        run_captured(
            {utf8_of(std::filesystem::path(system) / L"taskkill.exe"), "/PID", std::to_string(impl_->pid), "/T", "/F"},
            std::chrono::seconds(15));
    } catch (const Error&) {
        // taskkill missing or hung: the child itself is still stopped below.
    }
    if (WaitForSingleObject(impl_->process.get(), 0) == WAIT_TIMEOUT && !TerminateProcess(impl_->process.get(), 1))
        throw last_os_error("Cannot stop process " + std::to_string(impl_->pid));
}

void Process::terminate() {
    kill_tree();
}

// Anonymous pipes cannot be waited on, so each is peeked in turn; a short nap between empty rounds
// keeps the probe cheap.
CapturedOutput Process::read_output(std::chrono::milliseconds timeout, std::size_t max_bytes) {
    Clock::time_point deadline = Clock::now() + timeout;
    CapturedOutput captured;
    struct Stream {
        FileHandle* handle;
        std::string* text;
    };
    std::vector<Stream> streams;
    if (impl_->output.valid()) streams.push_back({&impl_->output, &captured.output});
    if (impl_->errors.valid()) streams.push_back({&impl_->errors, &captured.errors});
    char buffer[65536];
    while (!streams.empty()) {
        if (Clock::now() >= deadline)
            throw TimeoutError("Output of process " + std::to_string(impl_->pid) + " still open after " +
                               std::to_string(timeout.count()) + " ms");
        bool got_any = false;
        for (std::size_t i = streams.size(); i-- > 0;) {
            HANDLE handle = streams[i].handle->get();
            DWORD available = 0, n = 0;
            bool ok =
                PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) &&
                (available == 0 || ReadFile(handle, buffer, std::min<DWORD>(available, sizeof buffer), &n, nullptr));
            if (!ok) {
                if (GetLastError() != ERROR_BROKEN_PIPE) throw last_os_error("Cannot read process output");
                streams[i].handle->reset();
                streams.erase(streams.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            if (n == 0) continue;
            got_any = true;
            append_bounded(*streams[i].text, std::string_view(buffer, n), max_bytes, captured.truncated);
        }
        if (!got_any && !streams.empty()) Sleep(10);
    }
    return captured;
}

}  // namespace korva::core

#endif  // _WIN32
