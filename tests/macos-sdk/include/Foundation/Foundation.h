// Foundation: the parts the client uses. Declarations only, each from the class's or function's
// page in Apple's Foundation documentation (see tests/macos-sdk/README.md).
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include <CoreGraphics/CoreGraphics.h>
#include <dispatch/dispatch.h>
#include <objc/objc.h>
#include <os/availability.h>

// ---- NSObjCRuntime
typedef long NSInteger;
// Unsigned: `count - 1` on an empty collection wraps around to NSUIntegerMax instead of giving -1.
typedef unsigned long NSUInteger;
#define NSIntegerMax __LONG_MAX__
// Computed in unsigned arithmetic, so it does not overflow: with a 64-bit long, (2^63 - 1) * 2 + 1
// = 2^64 - 1, which has every bit set.
#define NSUIntegerMax (__LONG_MAX__ * 2UL + 1UL)
// In seconds, with fractions.
typedef double NSTimeInterval;

#ifdef __cplusplus
// C linkage lets Objective-C++ code link against functions that the framework exports under
// unmangled names.
#define FOUNDATION_EXTERN extern "C"
#else
#define FOUNDATION_EXTERN extern
#endif
#define FOUNDATION_EXPORT FOUNDATION_EXTERN

#define NS_ASSUME_NONNULL_BEGIN _Pragma("clang assume_nonnull begin")
#define NS_ASSUME_NONNULL_END _Pragma("clang assume_nonnull end")
// Makes clang warn when a subclass's designated initializer does not chain to one of its
// superclass's.
#define NS_DESIGNATED_INITIALIZER __attribute__((objc_designated_initializer))
#define NS_UNAVAILABLE __attribute__((unavailable))
// Expands to nothing: the name matters to Swift, not to C or Objective-C.
#define NS_SWIFT_NAME(name)
#define NS_REFINED_FOR_SWIFT
#define NS_NOESCAPE __attribute__((noescape))
// F is the position of the format argument and A that of the first value, counted from 1 without
// the hidden `self` and `_cmd`. The `__NSString__` kind makes clang accept `%@`.
#define NS_FORMAT_FUNCTION(F, A) __attribute__((format(__NSString__, F, A)))
// Affects how Swift imports the typedef; to Objective-C it stays the plain underlying type.
#define NS_TYPED_EXTENSIBLE_ENUM __attribute__((swift_wrapper(struct)))
#define NS_TYPED_ENUM __attribute__((swift_wrapper(enum)))
// Marks a pointer into the receiver's own memory. ARC then keeps the receiver alive while the
// pointer is in use, where it could otherwise release it after its last mention.
#define NS_RETURNS_INNER_POINTER __attribute__((objc_returns_inner_pointer))

// NS_ENUM is a distinct enumeration type in C++ (no implicit conversion from an integer);
// NS_OPTIONS is the integer type itself in C++, so that or-ed flags need no cast.
#define KSDK_ENUM_1(_type) enum __attribute__((enum_extensibility(open))) : _type
// Meant to follow `typedef` and precede the braces. The first enum, up to the semicolon, completes
// the typedef; the second opens the same enum again, and the list written after the macro becomes
// its body. The fixed underlying type is what allows the first one to stand without a body.
#define KSDK_ENUM_2(_type, _name)                                     \
  enum __attribute__((enum_extensibility(open))) _name : _type _name; \
  enum __attribute__((enum_extensibility(open))) _name : _type
// Returns its third argument, which selects by argument count. NS_ENUM(NSUInteger, NSEventType)
// puts KSDK_ENUM_2 in third place; NS_ENUM(NSStringEncoding) has one argument fewer, so
// KSDK_ENUM_1 moves there.
#define KSDK_ENUM_PICK(_1, _2, name, ...) name
#define NS_ENUM(...) KSDK_ENUM_PICK(__VA_ARGS__, KSDK_ENUM_2, KSDK_ENUM_1)(__VA_ARGS__)
#define NS_CLOSED_ENUM(_type, _name)                                    \
  enum __attribute__((enum_extensibility(closed))) _name : _type _name; \
  enum __attribute__((enum_extensibility(closed))) _name : _type
#ifdef __cplusplus
// The typedef ends at the semicolon and the constants go into an unnamed enum. Option types over
// the same integer are therefore one type in C++: the compiler does not notice flags of one passed
// as another, and functions cannot be overloaded on them.
#define NS_OPTIONS(_type, _name) \
  _type _name;                   \
  enum __attribute__((flag_enum, enum_extensibility(open))) : _type
#else
#define NS_OPTIONS(_type, _name)                                                 \
  enum __attribute__((flag_enum, enum_extensibility(open))) _name : _type _name; \
  enum _name : _type
#endif
// Takes the domain constant as its argument, so that constant has to be declared first. The enum
// is unnamed and based on NSInteger, the type of `NSError.code`.
#define NS_ERROR_ENUM(_domain) enum __attribute__((ns_error_domain(_domain))) : NSInteger

// Starts after the includes because clang does not allow an #include inside the region.
NS_ASSUME_NONNULL_BEGIN

@class NSString, NSArray<ObjectType>, NSDictionary<KeyType, ObjectType>, NSError, NSURL, NSData;
// A forward declaration is enough for the NSCoder pointers in NSCoding; sending a coder a message
// needs its interface.
@class NSCoder, NSInvocation, NSMethodSignature;

// ---- NSObject (protocol and root class)
@protocol NSObject
- (BOOL)isEqual:(id)object;
// Objects that are equal under `isEqual:` must have equal hashes, or dictionaries fail to find
// them as keys. A class that overrides one overrides both.
@property(readonly) NSUInteger hash;
@property(readonly) Class superclass;
- (Class)class;
- (instancetype)self;
- (id)performSelector:(SEL)aSelector;
- (BOOL)isProxy;
- (BOOL)isKindOfClass:(Class)aClass;
- (BOOL)isMemberOfClass:(Class)aClass;
- (BOOL)conformsToProtocol:(Protocol*)aProtocol;
- (BOOL)respondsToSelector:(SEL)aSelector;
- (instancetype)retain
    __attribute__((unavailable("not available in automatic reference counting mode")));
- (oneway void)release
    __attribute__((unavailable("not available in automatic reference counting mode")));
- (instancetype)autorelease
    __attribute__((unavailable("not available in automatic reference counting mode")));
- (NSUInteger)retainCount
    __attribute__((unavailable("not available in automatic reference counting mode")));
// What `%@` prints in a format string.
@property(readonly, copy) NSString* description;
@optional
@property(readonly, copy) NSString* debugDescription;
@end

__attribute__((objc_root_class))
@interface NSObject<NSObject> {
  Class isa;
}
+ (void)load;
+ (void)initialize;
- (instancetype)init;
+ (instancetype)new;
+ (instancetype)alloc;
+ (instancetype)allocWithZone:(struct _NSZone* _Nullable)zone;
- (void)dealloc;
- (id)copy;
- (id)mutableCopy;
+ (Class)class;
+ (Class)superclass;
+ (BOOL)instancesRespondToSelector:(SEL)aSelector;
+ (BOOL)conformsToProtocol:(Protocol*)protocol;
+ (NSString*)description;
@end

@protocol NSCopying
- (id)copyWithZone:(nullable NSZone*)zone;
// `-[NSObject copy]` calls this method. `copy` compiles for any object, but raises an exception at
// run time on a class that does not implement `copyWithZone:`.
@end

@protocol NSMutableCopying
- (id)mutableCopyWithZone:(nullable NSZone*)zone;
@end

@protocol NSCoding
- (void)encodeWithCoder:(NSCoder*)coder;
- (nullable instancetype)initWithCoder:(NSCoder*)coder;
@end

@protocol NSSecureCoding <NSCoding>
@property(class, readonly) BOOL supportsSecureCoding;
// A class that adopts this protocol has to return YES from the property, or secure decoding
// refuses it.
@end

@protocol NSFastEnumeration
@end

// ---- NSGeometry
typedef CGPoint NSPoint;
typedef CGSize NSSize;
// Aliases, not new types, so a value passes between Foundation and CoreGraphics code without
// conversion.
typedef CGRect NSRect;
FOUNDATION_EXPORT const NSPoint NSZeroPoint;
FOUNDATION_EXPORT const NSSize NSZeroSize;
FOUNDATION_EXPORT const NSRect NSZeroRect;
// `static inline` gives each source file its own copy, so the function needs no symbol from a
// library.
static inline NSPoint NSMakePoint(CGFloat x, CGFloat y) {
  NSPoint p;
  p.x = x;
  p.y = y;
  return p;
}
static inline NSSize NSMakeSize(CGFloat w, CGFloat h) {
  NSSize s;
  s.width = w;
  s.height = h;
  return s;
}
// Takes an origin and a size, not two corners: NSMakeRect(10, 20, 300, 200) ends at (310, 220).
// Negative sizes are stored as given.
static inline NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
  NSRect r;
  r.origin.x = x;
  r.origin.y = y;
  r.size.width = w;
  r.size.height = h;
  return r;
}

// ---- NSString
typedef NSUInteger NSStringEncoding;
// The one-argument form: an unnamed enum, while variables keep the integer type NSStringEncoding
// and so can also hold encodings that are not listed.
NS_ENUM(NSStringEncoding){
    // ASCII and Latin-1 cannot represent every character: `dataUsingEncoding:` gives nil for text
    // that does not fit. UTF-8 and NSUnicodeStringEncoding, which is UTF-16, cover the whole of
    // Unicode.
    NSASCIIStringEncoding = 1,
    NSUTF8StringEncoding = 4,
    NSISOLatin1StringEncoding = 5,
    NSUnicodeStringEncoding = 10,
};

// `length` counts UTF-16 units, not bytes or visible characters: "é" as one code point has length
// 1 but takes 2 bytes in UTF-8, and an emoji outside the basic plane has length 2 and takes 4. Use
// `lengthOfBytesUsingEncoding:` to size a buffer, plus one for a terminator. The UTF-8
// constructors give nil for bytes that are not valid UTF-8.
@interface NSString : NSObject <NSCopying, NSMutableCopying, NSSecureCoding>
@property(readonly) NSUInteger length;
- (instancetype)init NS_DESIGNATED_INITIALIZER;
- (nullable instancetype)initWithBytes:(const void*)bytes
                                length:(NSUInteger)len
                              encoding:(NSStringEncoding)encoding;
- (nullable instancetype)initWithUTF8String:(const char*)nullTerminatedCString;
- (nullable instancetype)initWithData:(NSData*)data encoding:(NSStringEncoding)encoding;
+ (instancetype)string;
+ (nullable instancetype)stringWithUTF8String:(const char*)nullTerminatedCString;
+ (instancetype)stringWithFormat:(NSString*)format, ... NS_FORMAT_FUNCTION(1, 2);
- (instancetype)initWithFormat:(NSString*)format, ... NS_FORMAT_FUNCTION(1, 2);
// The memory belongs to the string or the autorelease pool: copy the characters to keep them. C
// functions stop at an embedded NUL, so such text looks shorter there.
@property(nullable, readonly) const char* UTF8String NS_RETURNS_INNER_POINTER;
- (BOOL)isEqualToString:(NSString*)aString;
- (BOOL)hasPrefix:(NSString*)str;
- (BOOL)hasSuffix:(NSString*)str;
- (NSString*)stringByAppendingString:(NSString*)aString;
- (nullable NSData*)dataUsingEncoding:(NSStringEncoding)encoding;
- (NSUInteger)lengthOfBytesUsingEncoding:(NSStringEncoding)enc;
@end

@interface NSMutableString : NSString
- (void)appendString:(NSString*)aString;
@end

// A selector's name ("copy:"), from the Foundation functions of the Object Runtime.
FOUNDATION_EXPORT NSString* NSStringFromSelector(SEL aSelector);

// The class of string literals under the Apple runtime.
@interface NSConstantString : NSString
@end

// ---- NSValue / NSNumber (boxed literals)
@interface NSValue : NSObject <NSCopying, NSSecureCoding>
@end

@interface NSNumber : NSValue
+ (NSNumber*)numberWithBool:(BOOL)value;
+ (NSNumber*)numberWithInt:(int)value;
+ (NSNumber*)numberWithInteger:(NSInteger)value;
+ (NSNumber*)numberWithUnsignedInteger:(NSUInteger)value;
+ (NSNumber*)numberWithLongLong:(long long)value;
+ (NSNumber*)numberWithUnsignedLongLong:(unsigned long long)value;
+ (NSNumber*)numberWithDouble:(double)value;
// Clang turns number literals into calls of the methods above: @YES needs `numberWithBool:`, @42
// `numberWithInt:`, @1.5 `numberWithDouble:`. Without the declaration the literal does not
// compile.
@property(readonly) BOOL boolValue;
// Drops the fraction of a stored double: 2.7 reads as 2.
@property(readonly) NSInteger integerValue;
@property(readonly) double doubleValue;
@end

// ---- NSArray / NSDictionary (collection literals)
@interface NSArray<__covariant ObjectType>
    : NSObject <NSCopying, NSMutableCopying, NSSecureCoding, NSFastEnumeration>
@property(readonly) NSUInteger count;
- (ObjectType)objectAtIndex:(NSUInteger)index;
- (ObjectType)objectAtIndexedSubscript:(NSUInteger)idx;
+ (instancetype)array;
+ (instancetype)arrayWithObjects:(const ObjectType _Nonnull[_Nonnull])objects count:(NSUInteger)cnt;
// nil for an empty array, where `objectAtIndex:` with 0 raises an exception. The literal @[...]
// compiles to `arrayWithObjects:count:` and `a[i]` to `objectAtIndexedSubscript:`, so both must
// stay declared.
@property(nullable, nonatomic, readonly) ObjectType firstObject;
@end

@interface NSDictionary<__covariant KeyType, __covariant ObjectType>
    : NSObject <NSCopying, NSMutableCopying, NSSecureCoding, NSFastEnumeration>
@property(readonly) NSUInteger count;
- (nullable ObjectType)objectForKey:(KeyType)aKey;
- (nullable ObjectType)objectForKeyedSubscript:(KeyType)key;
+ (instancetype)dictionary;
+ (instancetype)dictionaryWithObjects:(const ObjectType _Nonnull[_Nullable])objects
                              forKeys:(const KeyType<NSCopying> _Nonnull[_Nullable])keys
                                count:(NSUInteger)cnt;
// `d[key]` compiles to `objectForKeyedSubscript:` and gives nil for a missing key. The literal
// @{...} compiles to the three-part constructor, which raises an exception on a nil key or value.
// Keys are copied, hence the NSCopying requirement.
@end

// ---- NSData
@interface NSData : NSObject <NSCopying, NSMutableCopying, NSSecureCoding>
@property(readonly) NSUInteger length;
// No NUL follows the last byte, so it is not a C string: pass `length` along with it. May be NULL
// when the length is 0.
@property(readonly) const void* bytes NS_RETURNS_INNER_POINTER;
+ (instancetype)data;
+ (instancetype)dataWithBytes:(nullable const void*)bytes length:(NSUInteger)length;
- (instancetype)initWithBytes:(nullable const void*)bytes length:(NSUInteger)length;
@end

// ---- NSError
typedef NSString* NSErrorDomain;
typedef NSString* NSErrorUserInfoKey;

@interface NSError : NSObject <NSCopying, NSSecureCoding>
+ (instancetype)errorWithDomain:(NSErrorDomain)domain
                           code:(NSInteger)code
                       userInfo:(nullable NSDictionary<NSErrorUserInfoKey, id>*)dict;
- (instancetype)initWithDomain:(NSErrorDomain)domain
                          code:(NSInteger)code
                      userInfo:(nullable NSDictionary<NSErrorUserInfoKey, id>*)dict
    NS_DESIGNATED_INITIALIZER;
@property(readonly, copy) NSErrorDomain domain;
// Has meaning only together with `domain`, because different domains reuse the same numbers.
@property(readonly) NSInteger code;
// An empty dictionary, not nil, when the error was created without one.
@property(readonly, copy) NSDictionary<NSErrorUserInfoKey, id>* userInfo;
@property(readonly, copy) NSString* localizedDescription;
@end

// ---- NSURL
@interface NSURL : NSObject <NSSecureCoding, NSCopying>
+ (nullable instancetype)URLWithString:(NSString*)URLString;
- (nullable instancetype)initWithString:(NSString*)URLString;
+ (NSURL*)fileURLWithPath:(NSString*)path;
@property(nullable, readonly, copy) NSString* absoluteString;
@property(nullable, readonly, copy) NSString* scheme;
@property(nullable, readonly, copy) NSString* host;
// Percent escapes are decoded here but kept in `query`. For "/a%20b?c=%20" the path is "/a b" and
// the query "c=%20".
@property(nullable, readonly, copy) NSString* path;
@property(nullable, readonly, copy) NSString* query;
@property(nullable, readonly, copy) NSString* fragment;
// Tells whether the scheme is "file". A plain path gets that scheme from `fileURLWithPath:`, not
// from `URLWithString:`.
@property(readonly, getter=isFileURL) BOOL fileURL;
@end

// ---- NSURLRequest / NSURLResponse / NSHTTPURLResponse
@interface NSURLRequest : NSObject <NSSecureCoding, NSCopying, NSMutableCopying>
+ (instancetype)requestWithURL:(NSURL*)URL;
- (instancetype)initWithURL:(NSURL*)URL;
@property(nullable, readonly, copy) NSURL* URL;
// GET unless the request was given another method.
@property(nullable, readonly, copy) NSString* HTTPMethod;
@end

@interface NSURLResponse : NSObject <NSSecureCoding, NSCopying>
- (instancetype)initWithURL:(NSURL*)URL
                   MIMEType:(nullable NSString*)MIMEType
      expectedContentLength:(NSInteger)length
           textEncodingName:(nullable NSString*)name NS_DESIGNATED_INITIALIZER;
@property(nullable, readonly, copy) NSURL* URL;
@property(nullable, readonly, copy) NSString* MIMEType;
@end

@interface NSHTTPURLResponse : NSURLResponse
- (nullable instancetype)initWithURL:(NSURL*)url
                          statusCode:(NSInteger)statusCode
                         HTTPVersion:(nullable NSString*)HTTPVersion
                        headerFields:(nullable NSDictionary<NSString*, NSString*>*)headerFields
    API_AVAILABLE(macos(10.7));
// An HTTP error status is not an NSError: a 404 arrives as an ordinary response, so code that
// cares has to look here.
@property(readonly) NSInteger statusCode;
@property(readonly, copy) NSDictionary* allHeaderFields;
@end

// ---- NSURLError
FOUNDATION_EXPORT NSErrorDomain const NSURLErrorDomain;
// The constants convert to NSInteger and compare directly with `NSError.code`, once the domain is
// known to be NSURLErrorDomain.
NS_ERROR_ENUM(NSURLErrorDomain){
    // NSURLErrorCancelled reports a load that was stopped on purpose, so it usually deserves
    // different handling from a real failure.
    NSURLErrorUnknown = -1,
    NSURLErrorCancelled = -999,
    NSURLErrorBadURL = -1000,
    NSURLErrorUnsupportedURL = -1002,
    NSURLErrorResourceUnavailable = -1008,
    NSURLErrorFileDoesNotExist = -1100,
};

// ---- NSBundle
@interface NSBundle : NSObject
@property(class, readonly, strong) NSBundle* mainBundle;
// nil when the program does not run from a bundle with an identifier, as with a bare command-line
// executable.
@property(nullable, readonly, copy) NSString* bundleIdentifier;
@property(readonly, copy) NSString* bundlePath;
@property(nullable, readonly, copy) NSDictionary<NSString*, id>* infoDictionary;
- (nullable id)objectForInfoDictionaryKey:(NSString*)key;
@end

// ---- NSUUID
@interface NSUUID : NSObject <NSCopying, NSSecureCoding>
+ (instancetype)UUID;
- (instancetype)init NS_DESIGNATED_INITIALIZER;
// 36 characters with upper-case hexadecimal digits. Many other sources write lower case, so
// compare without regard to case.
@property(readonly, copy) NSString* UUIDString;
@end

// ---- NSJSONSerialization
typedef NS_OPTIONS(NSUInteger, NSJSONReadingOptions) {
  // Without the fragments flag the top level must be an array or a dictionary: a lone `42` or
  // `null` is then an error.
  NSJSONReadingMutableContainers = (1UL << 0),
  NSJSONReadingMutableLeaves = (1UL << 1),
  NSJSONReadingFragmentsAllowed = (1UL << 2),
};

typedef NS_OPTIONS(NSUInteger, NSJSONWritingOptions) {
  // Sorted keys make the output repeatable, since a dictionary has no fixed order. By default a
  // slash is written as `\/`, which is valid JSON but differs byte for byte from other writers'
  // output.
  NSJSONWritingPrettyPrinted = (1UL << 0),
  NSJSONWritingSortedKeys API_AVAILABLE(macos(10.13)) = (1UL << 1),
  NSJSONWritingFragmentsAllowed = (1UL << 2),
  NSJSONWritingWithoutEscapingSlashes API_AVAILABLE(macos(10.15)) = (1UL << 3),
};

// Writing an object that JSON cannot represent raises an exception instead of filling `error`, so
// ask `isValidJSONObject:` first. Malformed input to the reader gives nil and an error. Judge
// success by the returned value, not by `error`.
@interface NSJSONSerialization : NSObject
+ (BOOL)isValidJSONObject:(id)obj;
+ (nullable NSData*)dataWithJSONObject:(id)obj
                               options:(NSJSONWritingOptions)opt
                                 error:(NSError**)error;
+ (nullable id)JSONObjectWithData:(NSData*)data
                          options:(NSJSONReadingOptions)opt
                            error:(NSError**)error;
@end

// ---- NSNotification / NSNotificationCenter / NSOperationQueue
typedef NSString* NSNotificationName NS_TYPED_EXTENSIBLE_ENUM;

@interface NSNotification : NSObject <NSCopying, NSCoding>
@property(readonly, copy) NSNotificationName name;
// By convention the sender; observers can filter on it.
@property(nullable, readonly, retain) id object;
@property(nullable, readonly, copy) NSDictionary* userInfo;
@end

@interface NSOperationQueue : NSObject
@property(class, readonly, strong) NSOperationQueue* mainQueue;
// May be nil, for instance on a thread that no operation queue is running. A block added to
// `mainQueue` runs later on the main thread, even when added from that thread.
@property(class, readonly, strong, nullable) NSOperationQueue* currentQueue;
- (void)addOperationWithBlock:(void (^)(void))block;
@end

@interface NSNotificationCenter : NSObject
@property(class, readonly, strong) NSNotificationCenter* defaultCenter;
- (void)addObserver:(id)observer
           selector:(SEL)aSelector
               name:(nullable NSNotificationName)aName
             object:(nullable id)anObject;
- (id<NSObject>)addObserverForName:(nullable NSNotificationName)name
                            object:(nullable id)obj
                             queue:(nullable NSOperationQueue*)queue
                        usingBlock:(void (^)(NSNotification* notification))block
    API_AVAILABLE(macos(10.6));
- (void)removeObserver:(id)observer;
- (void)removeObserver:(id)observer
                  name:(nullable NSNotificationName)aName
                object:(nullable id)anObject;
- (void)postNotificationName:(NSNotificationName)aName object:(nullable id)anObject;
// Posting is synchronous: observers without a queue run on the posting thread before the call
// returns. For block observers, keep the returned object, since it is what `removeObserver:`
// takes; until then the center holds the block and whatever it captures.
@end

// ---- NSThread
@interface NSThread : NSObject
@property(class, readonly) BOOL isMainThread;
// AppKit windows, views and menus belong to the main thread, so code that may run elsewhere checks
// this first.
@end

NS_ASSUME_NONNULL_END
