// TARVANEL_ASAN / TARVANEL_TSAN: defined when this unit is built under
// AddressSanitizer / ThreadSanitizer, by g++ (__SANITIZE_*__) or clang
// (__has_feature).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TARVANEL_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define TARVANEL_TSAN 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(TARVANEL_ASAN)
#define TARVANEL_ASAN 1
#endif
#if __has_feature(thread_sanitizer) && !defined(TARVANEL_TSAN)
#define TARVANEL_TSAN 1
#endif
#endif
