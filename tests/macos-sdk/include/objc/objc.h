// The Objective-C base types. BOOL is bool, as on Apple silicon (the client's oldest target is
// macOS 11 on arm64); id, Class, SEL and instancetype are the compiler's own.
#pragma once

typedef bool BOOL;
#define YES __objc_yes
#define NO __objc_no

#ifndef nil
#define nil nullptr
#endif
#ifndef Nil
#define Nil nullptr
#endif

typedef struct _NSZone NSZone;

#ifdef __OBJC__
@class Protocol;
#endif
