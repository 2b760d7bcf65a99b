// libdispatch: queues, asynchronous and delayed work, time. Documentation pages:
// dispatch_queue_create, DISPATCH_QUEUE_SERIAL, dispatch_get_main_queue, dispatch_async,
// dispatch_after, dispatch_time, DISPATCH_TIME_NOW, NSEC_PER_SEC, dispatch_block_t.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <os/object.h>

#ifdef __cplusplus
// Declares queues, the calls that put blocks on them, and the time values for delayed work.
// dispatch_async returns at once, dispatch_sync waits for its block, and dispatch_after takes a
// point in time, which dispatch_time builds from a base and an offset in nanoseconds. C linkage
// keeps C++ callers from looking for mangled names.
#define KSDK_DISPATCH_EXTERN extern "C"
#else
#define KSDK_DISPATCH_EXTERN extern
#endif

OS_OBJECT_DECL(dispatch_object);
OS_OBJECT_DECL(dispatch_queue);
typedef struct dispatch_queue_attr_s* dispatch_queue_attr_t;

typedef void (^dispatch_block_t)(void);
typedef uint64_t dispatch_time_t;

// Half a second from now is dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_SEC / 2), an offset of
// 500000000.
#define NSEC_PER_SEC 1000000000ull
#define NSEC_PER_MSEC 1000000ull
#define USEC_PER_SEC 1000000ull
#define NSEC_PER_USEC 1000ull
#define DISPATCH_TIME_NOW (0ull)
#define DISPATCH_TIME_FOREVER (~0ull)

// A serial queue: NULL as the attribute.
#define DISPATCH_QUEUE_SERIAL NULL

KSDK_DISPATCH_EXTERN dispatch_queue_t _Nonnull dispatch_get_main_queue(void)
    API_AVAILABLE(macos(10.6));
KSDK_DISPATCH_EXTERN dispatch_queue_t _Nonnull dispatch_queue_create(
    const char* _Nullable label, dispatch_queue_attr_t _Nullable attr) API_AVAILABLE(macos(10.6));
KSDK_DISPATCH_EXTERN void dispatch_async(dispatch_queue_t _Nonnull queue,
                                         dispatch_block_t _Nonnull block)
    API_AVAILABLE(macos(10.6));
// Calling this from a block already running on the same serial queue deadlocks, as does targeting
// the main queue from the main thread.
KSDK_DISPATCH_EXTERN void dispatch_sync(dispatch_queue_t _Nonnull queue,
                                        dispatch_block_t _Nonnull block) API_AVAILABLE(macos(10.6));
KSDK_DISPATCH_EXTERN void dispatch_after(dispatch_time_t when, dispatch_queue_t _Nonnull queue,
                                         dispatch_block_t _Nonnull block)
    API_AVAILABLE(macos(10.6));
KSDK_DISPATCH_EXTERN dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta)
    API_AVAILABLE(macos(10.6));
