#pragma once
// The render loop: owns the root component, renders it into HTML for a `Surface`, runs the
// handlers of page events and coalesces renders to at most one per frame however many state
// changes happen in between. Lives on the app runtime thread: create it, call `start()`,
// `dispatch()` and everything else from that thread (hosts post across threads themselves).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/component.hpp"
#include "ui/node.hpp"
#include "ui/surface.hpp"

namespace ui {

struct ViewOptions {
  // Minimum time between two renders.
  std::chrono::steady_clock::duration frame = std::chrono::milliseconds(16);
};

class View final : public ViewContext, public std::enable_shared_from_this<View> {
 public:
  static std::shared_ptr<View> create(runtime::asio::any_io_executor executor, Surface& surface,
                                      std::unique_ptr<Component> root, ViewOptions options = {});
  ~View() override;

  // Renders the first body, again while the render itself changed something (a page that
  // redirects at once; a few passes at most), presents the settled body and runs the root's
  // `mounted()`.
  void start();
  // Renders now (whatever the frame timing) and presents the body if it changed.
  const std::string& render_now();
  // Runs the handler named by `event.id` when it exists for `event.type` in the last render;
  // unknown ids are ignored, and so is an event without a render number. An event sent from an
  // older render runs only when its handler is still the one of the same element (same place,
  // same ids and keys around it); otherwise the page has moved under it (a row deleted above,
  // say) and it is dropped. Handlers that change state schedule a render.
  void dispatch(const PageEvent& event);
  // Destroys the root (cancelling its tasks) and stops rendering.
  void close();

  // The body of the last render.
  const std::string& body() const { return body_; }
  // The body as the page gets it: stamped with its render number, which the page runtime sends
  // back with every event.
  std::string document_body() const;
  std::uint64_t presented_render() const { return presented_; }
  std::size_t render_count() const { return renders_; }
  bool dirty() const { return dirty_; }
  Component* root() const { return root_.get(); }
  // The tree of the last render (for tests and tools).
  const Node& tree() const { return tree_; }

  // ViewContext
  void invalidate() override;
  runtime::asio::any_io_executor executor() override { return executor_; }
  void window_command(WindowCommand command) override;
  void set_title(std::string title) override;
  Router* router() override { return router_; }
  void set_router(Router* router) override { router_ = router; }

 private:
  View(runtime::asio::any_io_executor executor, Surface& surface, std::unique_ptr<Component> root,
       ViewOptions options);
  void frame_due();
  // One render into `body_`; true when the body changed.
  bool render_pass();
  // Numbers the body, keeps its handlers for late events and hands it to the surface.
  void present_body();
  void remember_handlers();
  // Counts the event as handled for the stamp of the next render, whether or not it runs.
  void note_seen(const PageEvent& event);

  runtime::asio::any_io_executor executor_;
  Surface& surface_;
  std::unique_ptr<Component> root_;
  ViewOptions options_;
  runtime::asio::steady_timer timer_;
  Router* router_ = nullptr;
  Node tree_;
  HandlerTable handlers_;
  // What each handler belonged to in the last few presented handler tables, newest last. Renders
  // in a row that share one table (typing into a field re-renders it, its handlers stay) share
  // one entry, so a burst of keystrokes never ages out the render the first of them came from.
  struct PastRender {
    std::uint64_t first_render;
    std::uint64_t last_render;
    std::vector<std::string> handlers;  // type and scope of each handler, by index
  };
  std::deque<PastRender> past_;
  // The newest event handled, by the page that sent it, and what the last render had handled.
  std::string seen_page_;
  std::uint64_t seen_seq_ = 0;
  std::string rendered_seen_;
  std::string presented_seen_;
  std::uint64_t presented_ = 0;
  std::string body_;
  std::size_t renders_ = 0;
  bool dirty_ = false;
  bool scheduled_ = false;
  bool closed_ = false;
  bool started_ = false;
  std::chrono::steady_clock::time_point last_render_{};
};

}  // namespace ui
