#pragma once
// The threading rules, checked in debug builds: an object that one thread alone may touch (a
// Scope on its executor's thread, a component and its state on the app runtime, a window host on
// the main thread) holds a `SequenceChecker`, and every member that keeps the rule says so with
// `KORVANE_DCHECK_ON_SEQUENCE(checker)`. The checker binds to the thread of its first check; a
// check on any other thread ends the process at once, naming the member, its file and line and
// both threads, so a race shows where it starts rather than as corrupted state later.
//
// An object made on one thread and handed to another before it is used there needs nothing: the
// first check binds. One that is used on one thread and then moves (built and started on the
// main thread, then driven by a runtime) lets go with `KORVANE_DETACH_FROM_SEQUENCE(checker)`
// when it is handed over; the next check binds again.
//
// In a build with NDEBUG the checker is an empty class and both macros compile to nothing (the
// argument is still type-checked, never evaluated). Hold it as
//   [[no_unique_address]] runtime::SequenceChecker sequence_;
// so that it takes no room either. A sequence here is one thread: an executor run by several
// threads (a pool) is not one, and its objects cannot use this check.
#include <atomic>
#include <thread>
#include <type_traits>

#if defined(NDEBUG)
#define KORVANE_SEQUENCE_CHECKS 0
#else
#define KORVANE_SEQUENCE_CHECKS 1
#endif

namespace runtime {

#if KORVANE_SEQUENCE_CHECKS

class SequenceChecker {
 public:
  SequenceChecker() = default;
  SequenceChecker(const SequenceChecker&) = delete;
  SequenceChecker& operator=(const SequenceChecker&) = delete;

  // True on the bound thread; the first call binds to the calling thread.
  bool on_sequence() const {
    const auto self = std::this_thread::get_id();
    std::thread::id bound = owner_.load(std::memory_order_acquire);
    if (bound == std::thread::id()) {
      // Unbound: the first caller wins, even against a racing second one.
      if (owner_.compare_exchange_strong(bound, self, std::memory_order_acq_rel)) return true;
    }
    return bound == self;
  }
  // Forgets the bound thread.
  void detach() { owner_.store(std::thread::id(), std::memory_order_release); }
  // The bound thread; a default id while unbound.
  std::thread::id owner() const { return owner_.load(std::memory_order_acquire); }

 private:
  mutable std::atomic<std::thread::id> owner_{};
};

#else

class SequenceChecker {
 public:
  bool on_sequence() const { return true; }
  void detach() {}
  std::thread::id owner() const { return {}; }
};
static_assert(std::is_empty_v<SequenceChecker>);

#endif

namespace detail {
// Writes what was touched from the wrong thread to standard error and aborts.
[[noreturn]] void off_sequence(const char* what, const char* file, int line, std::thread::id owner);
}  // namespace detail

}  // namespace runtime

#if defined(__GNUC__) || defined(__clang__)
#define KORVANE_CURRENT_FUNCTION __PRETTY_FUNCTION__
#else
#define KORVANE_CURRENT_FUNCTION __func__
#endif

#if KORVANE_SEQUENCE_CHECKS
#define KORVANE_DCHECK_ON_SEQUENCE(checker)                                         \
  do {                                                                              \
    if (!(checker).on_sequence())                                                   \
      ::runtime::detail::off_sequence(KORVANE_CURRENT_FUNCTION, __FILE__, __LINE__, \
                                      (checker).owner());                           \
  } while (false)
#define KORVANE_DETACH_FROM_SEQUENCE(checker) (checker).detach()
#else
#define KORVANE_DCHECK_ON_SEQUENCE(checker) static_cast<void>(sizeof(checker))
#define KORVANE_DETACH_FROM_SEQUENCE(checker) static_cast<void>(sizeof(checker))
#endif
