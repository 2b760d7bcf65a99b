// Availability annotations. Written as clang's availability attributes, so they document the
// first (and, where deprecated, last) macOS release of each declaration. Clang enforces them
// only when it targets an Apple platform; on the Linux check they are inert documentation.
#pragma once

#define KSDK_AVAIL_macos(...) availability(macos, introduced = __VA_ARGS__)
#define KSDK_AVAIL_ios(...) availability(ios, introduced = __VA_ARGS__)
#define KSDK_DEPR_macos(from, to) availability(macos, introduced = from, deprecated = to)

// API_AVAILABLE(macos(10.14)) / API_AVAILABLE(macos(10.14), ios(10.0))
#define API_AVAILABLE(...) KSDK_AVAIL_APPLY(__VA_ARGS__, KSDK_AVAIL2, KSDK_AVAIL1)(__VA_ARGS__)
#define KSDK_AVAIL_APPLY(a, b, name, ...) name
#define KSDK_AVAIL1(a) __attribute__((KSDK_AVAIL_##a))
#define KSDK_AVAIL2(a, b) __attribute__((KSDK_AVAIL_##a, KSDK_AVAIL_##b))

// API_DEPRECATED("message", macos(10.0, 14.0))
#define API_DEPRECATED(msg, ...) __attribute__((KSDK_DEPR_##__VA_ARGS__))
#define API_UNAVAILABLE(...)
