#pragma once

// TARVEL_THREAD_SANITIZER is 1 in a build with ThreadSanitizer, whichever compiler made it, and 0 in any
// other: GCC says so with __SANITIZE_THREAD__, Clang only through __has_feature(thread_sanitizer).

#if defined(__SANITIZE_THREAD__)
#define TARVEL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARVEL_THREAD_SANITIZER 1
#endif
#endif

#ifndef TARVEL_THREAD_SANITIZER
#define TARVEL_THREAD_SANITIZER 0
#endif

// ThreadSanitizer runs the program's own code several times slower, and maps shadow memory for everything
// it touches: a bound on time set for the program's own work stretches this much under it.
inline constexpr int threadSanitizerSlowdown = TARVEL_THREAD_SANITIZER ? 4 : 1;
