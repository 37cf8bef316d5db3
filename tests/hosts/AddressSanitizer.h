// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// MOSSGARDEN_ASAN is defined when this translation unit is built with
// AddressSanitizer, whichever compiler reports it and however.
#if defined(__SANITIZE_ADDRESS__)
#define MOSSGARDEN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MOSSGARDEN_ASAN 1
#endif
#endif

// MOSSGARDEN_TSAN likewise for ThreadSanitizer, which also owns the
// allocator and keeps memory of its own per allocation.
#if defined(__SANITIZE_THREAD__)
#define MOSSGARDEN_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MOSSGARDEN_TSAN 1
#endif
#endif
