#pragma once

// Marks, for ThreadSanitizer, that what one thread wrote before handing it over through Qt is read by
// another only after the hand-off.
//
// Qt is not built with the tool, so a hand-off through it (QtConcurrent::run, a queued call) orders
// nothing the tool can see. Reads on Qt's own threads are covered by the suppression that names Qt, but a
// thread of ours started from one of them is not: there the hand-off is marked at both ends, on the
// address of the handed-over data. In a build without the tool both marks are nothing.

namespace tarvel {

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_release(void *address);
extern "C" void __tsan_acquire(void *address);

// On the handing thread, after the last write to the data and before it is handed over.
inline void markHandedOver(const void *data) { __tsan_release(const_cast<void *>(data)); }
// On the receiving thread, before the first read.
inline void markReceived(const void *data) { __tsan_acquire(const_cast<void *>(data)); }
#else
inline void markHandedOver(const void *) {}
inline void markReceived(const void *) {}
#endif

} // namespace tarvel
