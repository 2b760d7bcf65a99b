// WebKit (WKWebView and its configuration, script messages, URL scheme handlers, navigation
// policy): the parts the client uses. Declarations only, each from the page of the class or
// protocol in Apple's WebKit documentation (see tests/macos-sdk/README.md).
#pragma once

#import <AppKit/AppKit.h>

// Declares what is needed to host web pages in a native view and steer them. The configuration is
// filled first, with message and scheme handlers, because the view copies it when initialised.
// Pages reach native code through script messages, native code runs scripts in the page, and the
// navigation delegate decides which loads go ahead. A scheme handler answers its task in order:
// response, data in any number of pieces, then finish or fail; once the task is stopped it must
// not be called again. WebKit expects these calls on the main thread.
NS_ASSUME_NONNULL_BEGIN

@class WKWebView, WKWebViewConfiguration, WKFrameInfo, WKNavigation, WKNavigationAction;
@class WKNavigationResponse, WKScriptMessage, WKUserContentController, WKContentWorld;

// Has no members of its own, as it serves just as an identity that several configurations can
// share.
@interface WKProcessPool : NSObject <NSSecureCoding>
@end

@interface WKFrameInfo : NSObject <NSCopying>
@property(nonatomic, readonly, getter=isMainFrame) BOOL mainFrame;
@property(nonatomic, readonly, copy) NSURLRequest* request;
// Weak, so a kept frame info does not hold the view in memory, and this reads nil once the view is
// gone.
@property(nonatomic, readonly, weak) WKWebView* webView API_AVAILABLE(macos(11.0));
@end

@interface WKContentWorld : NSObject
@property(class, nonatomic, readonly) WKContentWorld* pageWorld API_AVAILABLE(macos(11.0));
// Scripts here see the same DOM as the page but not its JavaScript variables, so neither side can
// overwrite the other's globals.
@property(class, nonatomic, readonly) WKContentWorld* defaultClientWorld API_AVAILABLE(macos(11.0));
+ (WKContentWorld*)worldWithName:(NSString*)name API_AVAILABLE(macos(11.0));
// Nil for pageWorld and defaultClientWorld; set just for worlds made with worldWithName:.
@property(nullable, nonatomic, readonly, copy) NSString* name API_AVAILABLE(macos(11.0));
@end

@interface WKScriptMessage : NSObject
@property(nonatomic, readonly, copy) id body;
@property(nullable, nonatomic, readonly, weak) WKWebView* webView;
// Subframes can post messages too, so a handler meant for the top page alone has to check
// isMainFrame here.
@property(nonatomic, readonly, copy) WKFrameInfo* frameInfo;
// The name the handler was registered under, which lets one object serve several names.
@property(nonatomic, readonly, copy) NSString* name;
@property(nonatomic, readonly) WKContentWorld* world API_AVAILABLE(macos(11.0));
@end

@protocol WKScriptMessageHandler <NSObject>
@required
- (void)userContentController:(WKUserContentController*)userContentController
      didReceiveScriptMessage:(WKScriptMessage*)message;
@end

@interface WKUserContentController : NSObject <NSSecureCoding>
- (void)addScriptMessageHandler:(id<WKScriptMessageHandler>)scriptMessageHandler
                           name:(NSString*)name;
- (void)removeScriptMessageHandlerForName:(NSString*)name;
- (void)removeAllUserScripts;
@end

@protocol WKURLSchemeTask <NSObject>
@property(nonatomic, readonly, copy) NSURLRequest* request;
- (void)didReceiveResponse:(NSURLResponse*)response;
- (void)didReceiveData:(NSData*)data;
- (void)didFinish;
- (void)didFailWithError:(NSError*)error;
@end

@protocol WKURLSchemeHandler <NSObject>
- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask;
- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask;
@end

@interface WKWebViewConfiguration : NSObject <NSSecureCoding, NSCopying>
@property(nonatomic, strong) WKProcessPool* processPool API_DEPRECATED(
    "Creating and using multiple instances of WKProcessPool no longer has any "
    "effect.",
    macos(10.10, 12.0));
// The controller holds its message handlers strongly. An object that owns the view and registers
// itself forms a cycle, and neither is freed until removeScriptMessageHandlerForName: is called.
// Adding a second handler under a name already taken in the same world raises an exception.
@property(nonatomic, strong) WKUserContentController* userContentController;
- (void)setURLSchemeHandler:(nullable id<WKURLSchemeHandler>)urlSchemeHandler
               forURLScheme:(NSString*)urlScheme API_AVAILABLE(macos(10.13));
- (nullable id<WKURLSchemeHandler>)urlSchemeHandlerForURLScheme:(NSString*)urlScheme
    API_AVAILABLE(macos(10.13));
@end

typedef NS_ENUM(NSInteger, WKNavigationType) {
  // Counting starts at 0 here and reaches 4 at FormResubmitted, while Other is -1. A zeroed
  // variable therefore reads as a clicked link, not as an unknown type.
  WKNavigationTypeLinkActivated,
  WKNavigationTypeFormSubmitted,
  WKNavigationTypeBackForward,
  WKNavigationTypeReload,
  WKNavigationTypeFormResubmitted,
  WKNavigationTypeOther = -1,
};

// Answer given before a request is sent. Cancel is 0, Allow 1 and Download 2; the last needs a
// check for macOS 11.3 at run time.
typedef NS_ENUM(NSInteger, WKNavigationActionPolicy) {
  WKNavigationActionPolicyCancel,
  WKNavigationActionPolicyAllow,
  WKNavigationActionPolicyDownload API_AVAILABLE(macos(11.3)),
};

// Answer given once the response headers have arrived, so it can rest on the MIME type or status
// code. The values match those of the action policy, but the types are separate.
typedef NS_ENUM(NSInteger, WKNavigationResponsePolicy) {
  WKNavigationResponsePolicyCancel,
  WKNavigationResponsePolicyAllow,
  WKNavigationResponsePolicyDownload API_AVAILABLE(macos(11.3)),
};

// An opaque token: the object returned by a load call can be compared with the one given to the
// delegate to tell which load an event belongs to.
@interface WKNavigation : NSObject
@end

@interface WKNavigationAction : NSObject
@property(nonatomic, readonly, copy) WKFrameInfo* sourceFrame;
// Nil when the navigation asks for a new window, as a link with target="_blank" does, so reading
// mainFrame through it then gives NO.
@property(nullable, nonatomic, readonly, copy) WKFrameInfo* targetFrame;
@property(nonatomic, readonly) WKNavigationType navigationType;
@property(nonatomic, readonly, copy) NSURLRequest* request;
@property(nonatomic, readonly) NSEventModifierFlags modifierFlags;
// Together with modifierFlags this tells a plain click from a middle click or a Command-click.
@property(nonatomic, readonly) NSInteger buttonNumber;
@end

@interface WKNavigationResponse : NSObject
@property(nonatomic, readonly, getter=isForMainFrame) BOOL forMainFrame;
// An NSHTTPURLResponse for HTTP loads but not for every scheme, so check the class before reading
// a status code.
@property(nonatomic, readonly, copy) NSURLResponse* response;
@end

@protocol WKNavigationDelegate <NSObject>
@optional
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)navigationAction
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler;
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationResponse:(WKNavigationResponse*)navigationResponse
                      decisionHandler:(void (^)(WKNavigationResponsePolicy))decisionHandler;
- (void)webView:(WKWebView*)webView
    didStartProvisionalNavigation:(null_unspecified WKNavigation*)navigation;
- (void)webView:(WKWebView*)webView
    didFailProvisionalNavigation:(null_unspecified WKNavigation*)navigation
                       withError:(NSError*)error;
- (void)webView:(WKWebView*)webView didFinishNavigation:(null_unspecified WKNavigation*)navigation;
- (void)webView:(WKWebView*)webView
    didFailNavigation:(null_unspecified WKNavigation*)navigation
            withError:(NSError*)error;
- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView API_AVAILABLE(macos(10.11));
@end

@protocol WKUIDelegate <NSObject>
@end

@interface WKWebView : NSView
- (instancetype)initWithFrame:(CGRect)frame
                configuration:(WKWebViewConfiguration*)configuration NS_DESIGNATED_INITIALIZER;
// Returns a copy, so setting properties on the result does not change the view.
@property(nonatomic, readonly, copy) WKWebViewConfiguration* configuration;
// Weak: the client must own the delegate, or the callbacks stop without an error when it is freed.
@property(nullable, nonatomic, weak) id<WKNavigationDelegate> navigationDelegate;
@property(nullable, nonatomic, weak) id<WKUIDelegate> UIDelegate;
@property(nullable, nonatomic, readonly, copy) NSURL* URL;
@property(nonatomic, readonly, getter=isLoading) BOOL loading;
- (nullable WKNavigation*)loadRequest:(NSURLRequest*)request;
- (nullable WKNavigation*)loadHTMLString:(NSString*)string baseURL:(nullable NSURL*)baseURL;
- (nullable WKNavigation*)reload;
- (void)stopLoading;
- (void)evaluateJavaScript:(NSString*)javaScriptString
         completionHandler:
             (void (^_Nullable)(_Nullable id, NSError* _Nullable error))completionHandler;
- (void)callAsyncJavaScript:(NSString*)functionBody
                  arguments:(nullable NSDictionary<NSString*, id>*)arguments
                    inFrame:(nullable WKFrameInfo*)frame
             inContentWorld:(WKContentWorld*)contentWorld
          completionHandler:
              (void (^_Nullable)(_Nullable id, NSError* _Nullable error))completionHandler
    API_AVAILABLE(macos(11.0));
// Setting nil restores the default colour, so the getter does not return nil.
@property(nonatomic, null_resettable, copy)
    NSColor* underPageBackgroundColor API_AVAILABLE(macos(12.0));
@end

NS_ASSUME_NONNULL_END
