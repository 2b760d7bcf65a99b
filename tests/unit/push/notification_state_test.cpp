#include "push/notification_state.hpp"
#include "push/notification_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "push/notification_queue.hpp"
#include "runtime/runtime.hpp"

namespace {

// Blocks until the task is finished, so a receive with no event waiting would hang the test. The
// callers send their events first.
template <class T>
T run(runtime::Task<T> t) {
  return runtime::block_on(std::move(t));
}

}  // namespace

TEST(NotificationState, SendBeforeTheChannelExistsIsDropped) {
  push::LazyEventChannel sender;
  ASSERT_EQ(sender.get(), nullptr);
  push::send_event(sender, push::NewNotification{"t", "m"});  // must not create it
  EXPECT_EQ(sender.get(), nullptr);
  auto& ch = sender.get_or_init();
  EXPECT_EQ(&ch, sender.get());
  auto rx = ch.subscribe();
  EXPECT_FALSE(rx.try_receive().has_value());  // the early event is gone
}

TEST(NotificationState, EverySubscriberGetsEveryEventInOrder) {
  push::LazyEventChannel sender;
  auto& ch = sender.get_or_init();
  auto a = ch.subscribe();
  auto b = ch.subscribe();
  push::send_event(sender, push::NewNotification{"標題", "內容"});
  push::send_event(sender, push::ForcedLogout{"bye"});
  for (auto* rx : {&a, &b}) {
    auto first = run(rx->receive());
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, push::NotificationEvent(push::NewNotification{"標題", "內容"}));
    auto second = run(rx->receive());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, push::NotificationEvent(push::ForcedLogout{"bye"}));
  }
}

TEST(NotificationState, ASubscriberMoreThanAHundredBehindLags) {
  push::LazyEventChannel sender;
  auto& ch = sender.get_or_init();
  auto rx = ch.subscribe();
  for (int i = 0; i < 105; ++i)
    push::send_event(sender, push::NewNotification{std::to_string(i), ""});
  auto first = rx.try_receive();
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error().kind, runtime::RecvError::Kind::Lagged);
  EXPECT_EQ(first.error().skipped, 5u);
  auto next = rx.try_receive();
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(std::get<push::NewNotification>(*next).title, "5");
}

TEST(NotificationState, RealDeliveryWithoutANotificationServiceIsSilent) {
  // No session bus in the test environment: the call returns at once and nothing fails.
  push::SystemNotifier notifier;
  notifier.show("title", "body");
  push::platform::deliver_notification("title", "body");
  SUCCEED();
}

TEST(NotificationMarkup, ServiceTextStaysText) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (auto c :
       {Case{"plain 文字", "plain 文字"},
        Case{"<a href=\"https://evil.example\">click</a>",
             "&lt;a href=&quot;https://evil.example&quot;&gt;click&lt;/a&gt;"},
        Case{"<img src='file:///etc/passwd'/>", "&lt;img src=&apos;file:///etc/passwd&apos;/&gt;"},
        Case{"a & b &amp;", "a &amp; b &amp;amp;"}}) {
    EXPECT_EQ(push::escape_notification_markup(c.in), c.out) << c.in;
  }
}
