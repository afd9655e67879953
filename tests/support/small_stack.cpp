#include "support/small_stack.h"

#include <exception>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace korva::test {
namespace {

struct Job {
    const std::function<void()>* work;
    std::exception_ptr failure;
};

void run(Job& job) {
    try {
        (*job.work)();
    } catch (...) {
        job.failure = std::current_exception();
    }
}

}  // namespace

void run_on_small_stack(const std::function<void()>& work, std::size_t stack_bytes) {
    Job job{&work, nullptr};
#ifdef _WIN32
    HANDLE thread = CreateThread(
        nullptr, stack_bytes,
        [](LPVOID data) -> DWORD {
            run(*static_cast<Job*>(data));
            return 0;
        },
        &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) throw std::runtime_error("cannot start a thread");
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
#else
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attributes,
        [](void* data) -> void* {
            run(*static_cast<Job*>(data));
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    if (started != 0) throw std::runtime_error("cannot start a thread");
    pthread_join(thread, nullptr);
#endif
    if (job.failure) std::rethrow_exception(job.failure);
}

std::string deep_json(std::size_t depth, const std::string& inner) {
    std::string open, close;
    open.reserve(depth * 5);
    close.reserve(depth);
    for (std::size_t level = 0; level < depth; ++level) {
        const bool array = level % 2 == 0;
        open += array ? "[" : "{\"a\":";
        close += array ? "]" : "}";
    }
    std::string text = open + inner;
    text.append(close.rbegin(), close.rend());
    return text;
}

}  // namespace korva::test
