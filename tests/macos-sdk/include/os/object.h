// Dispatch and Network objects. In Objective-C they are Objective-C objects (retained and
// released by ARC, comparable with nil), each type a protocol-qualified NSObject pointer.
#pragma once

#include <os/availability.h>

#if defined(__OBJC__)
#define OS_OBJECT_USE_OBJC 1
@protocol NSObject;
@class NSObject;
#define OS_OBJECT_DECL(name, ...) \
  @protocol OS_                   \
  ##name<NSObject> @end           \
  typedef NSObject<OS_##name>* __attribute__((objc_independent_class)) name##_t
#else
#define OS_OBJECT_USE_OBJC 0
#define OS_OBJECT_DECL(name, ...) \
  struct name##_s;                \
  typedef struct name##_s* name##_t
#endif
