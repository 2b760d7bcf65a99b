#pragma once
// The meeting point of the view layer and a window host (GTK/WebKit, browser, macOS).
//
// The view layer lives on the app runtime thread. A host shows one HTML document made by
// `ui::page_document()` (stylesheet, page runtime script, first body) and then:
//   - receives `present()` calls with a new body, which the page runtime morphs into the DOM;
//   - receives `window_command()` calls from title-bar handlers;
//   - delivers every event the page runtime posts to the `EventSink` it was given, on the app
//     runtime thread (hosts post across threads themselves).
// Every call into a Surface comes from the app runtime thread; hosts marshal to their own.
#include <cstdint>
#include <functional>
#include <string>

namespace ui {

enum class WindowCommand { Minimize, ToggleMaximize, Hide, ShowAndFocus, StartDrag };

// One event as the page runtime reports it: the handler id from `data-on-<type>`, the event
// type, and the target's value and checked state (forms: value is the form's fields as JSON).
// `render` is the render the page showed when the event happened (0: not known, and then the event
// is dropped). `page` names the document that sent it and `seq` its place among that document's
// events (0: not numbered); renders tell the page the last one handled, so that a render made
// before the user's latest keystrokes does not undo them.
struct PageEvent {
  std::string id;
  std::string type;
  std::string value;
  bool checked = false;
  std::uint64_t render = 0;
  std::string page;
  std::uint64_t seq = 0;
};

using EventSink = std::function<void(PageEvent)>;

class Surface {
 public:
  virtual ~Surface() = default;
  // Replace the page body with `body_html` (already escaped markup made by the view layer).
  virtual void present(std::string body_html) = 0;
  // Set the document title shown by the host where it has one.
  virtual void set_title(std::string title) = 0;
  virtual void window_command(WindowCommand command) = 0;
};

}  // namespace ui
