#pragma once
// Qt hands a queued call to the receiving thread under its event queue's lock. A ThreadSanitizer
// build cannot see that lock in a Qt not built for it, so a hand-over through Qt is told to it
// here: everything a thread wrote before `handing_over` is ordered before what the receiving
// thread does after `handed_over` on the same token. Nothing in other builds.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KORVA_THREAD_SANITIZER 1
#include <sanitizer/tsan_interface.h>
#endif
#endif

namespace korva::core {

#ifdef KORVA_THREAD_SANITIZER
inline void handing_over(const void* token) {
    __tsan_release(const_cast<void*>(token));
}
inline void handed_over(const void* token) {
    __tsan_acquire(const_cast<void*>(token));
}
#else
inline void handing_over(const void*) {}
inline void handed_over(const void*) {}
#endif

}  // namespace korva::core
