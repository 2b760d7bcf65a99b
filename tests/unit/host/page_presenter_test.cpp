#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/page_presenter.hpp"
#include "ui/document.hpp"

namespace {

using namespace std::chrono_literals;
using host::PagePresenter;

// What the presenter answered, in the words of the table below.
std::string said(const PagePresenter::Step& step) {
  switch (step.action) {
    case PagePresenter::Action::None:
      return "none";
    case PagePresenter::Action::Create:
      return "create";
    case PagePresenter::Action::Load:
      return "load";
    case PagePresenter::Action::Morph:
      return "morph " + step.body;
    case PagePresenter::Action::Drop:
      return "drop";
    case PagePresenter::Action::Hold:
      return "hold";
    case PagePresenter::Action::Keep:
      return "keep";
    case PagePresenter::Action::Release:
      return "release";
    case PagePresenter::Action::Restore:
      return "restore";
  }
  return "?";
}

// One call and the answer it must get:
//   "load B", "present B", "loaded", "shown"   the calls of the same names ("load": the window
//                                              opens with the first body);
//   "load-hidden B"                            load with the window starting hidden;
//   "hidden"                                   answers "timer" or "no timer";
//   "due", "due visible"                       the last timer runs out (window out of sight /
//   shown); "due stale"                                the timer before the last one runs out.
struct Call {
  std::string call;
  std::string answer;
};

struct Sequence {
  std::string name;
  std::vector<Call> calls;
  std::chrono::seconds release_after = 60s;
};

class PagePresenterSequence : public ::testing::TestWithParam<Sequence> {};

TEST_P(PagePresenterSequence, AnswersEveryCallAsTheTableSays) {
  const Sequence& sequence = GetParam();
  PagePresenter presenter("Korvane", sequence.release_after);
  std::vector<std::uint64_t> tickets;
  for (size_t i = 0; i < sequence.calls.size(); ++i) {
    const Call& c = sequence.calls[i];
    std::istringstream words(c.call);
    std::string verb, arg;
    words >> verb >> arg;
    std::string answer;
    if (verb == "load" || verb == "load-hidden") {
      answer = said(presenter.load(arg, verb == "load"));
    } else if (verb == "present") {
      answer = said(presenter.present(arg));
    } else if (verb == "loaded") {
      answer = said(presenter.page_loaded());
    } else if (verb == "shown") {
      answer = said(presenter.shown());
    } else if (verb == "hidden") {
      auto timer = presenter.hidden();
      if (timer) {
        EXPECT_EQ(timer->delay, sequence.release_after);
        tickets.push_back(timer->ticket);
      }
      answer = timer ? "timer" : "no timer";
    } else if (verb == "due") {
      size_t back = arg == "stale" ? 2 : 1;
      ASSERT_GE(tickets.size(), back) << "call " << i << ": no such timer";
      answer = said(presenter.release_due(tickets[tickets.size() - back], arg == "visible"));
    } else {
      FAIL() << "unknown call " << c.call;
    }
    EXPECT_EQ(answer, c.answer) << "call " << i << ": " << c.call;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PagePresenterSequence,
    ::testing::Values(Sequence{"FirstLoadThenPresentsMorphOnceLoaded",
                               {{"load a", "create"},
                                {"loaded", "none"},
                                {"present b", "morph b"},
                                {"present c", "morph c"}}},
                      Sequence{"PresentsWhileLoadingWaitAndOnlyTheNewestComes",
                               {{"load a", "create"},
                                {"present b", "hold"},
                                {"present c", "hold"},
                                {"loaded", "morph c"},
                                {"present d", "morph d"}}},
                      Sequence{"PresentOfTheBodyShownOrOnItsWayIsDropped",
                               {{"load a", "create"},
                                {"present a", "drop"},
                                {"present b", "hold"},
                                {"present b", "drop"},
                                {"loaded", "morph b"},
                                {"present b", "drop"},
                                {"present a", "morph a"}}},
                      Sequence{"BodyBackToTheLoadedOneWhileLoadingIsHeldNotDropped",
                               {{"load a", "create"},
                                {"present b", "hold"},
                                {"present a", "hold"},
                                {"loaded", "morph a"}}},
                      Sequence{"HiddenPastTheDelayReleasesAndShowRestoresWithoutMorphing",
                               {{"load a", "create"},
                                {"loaded", "none"},
                                {"hidden", "timer"},
                                {"due", "release"},
                                {"present b", "keep"},
                                {"present c", "keep"},
                                {"present c", "drop"},
                                {"shown", "restore"},
                                {"loaded", "none"},
                                {"present c", "drop"},
                                {"present d", "morph d"}}},
                      Sequence{"ReleaseWhileLoadingForgetsTheHeldBody",
                               {{"load a", "create"},
                                {"present b", "hold"},
                                {"hidden", "timer"},
                                {"due", "release"},
                                {"shown", "restore"},
                                {"loaded", "none"}}},
                      Sequence{"ShowBeforeTheDelayKeepsTheViewAndVoidsTheTimer",
                               {{"load a", "create"},
                                {"loaded", "none"},
                                {"hidden", "timer"},
                                {"shown", "none"},
                                {"due", "none"},
                                {"hidden", "timer"},
                                {"due stale", "none"},
                                {"due", "release"},
                                {"due", "none"}}},
                      Sequence{"SecondHideKeepsTheFirstTimer",
                               {{"load a", "create"},
                                {"hidden", "timer"},
                                {"hidden", "no timer"},
                                {"due", "release"},
                                {"hidden", "no timer"},
                                {"shown", "restore"},
                                {"shown", "none"}}},
                      Sequence{"TimerRunningOutWhileTheWindowIsShownReleasesNothing",
                               {{"load a", "create"},
                                {"hidden", "timer"},
                                {"due visible", "none"},
                                {"hidden", "timer"},
                                {"due", "release"}}},
                      Sequence{"NoReleaseWhenTheDelayIsZero",
                               {{"load a", "create"}, {"hidden", "no timer"}, {"shown", "none"}},
                               0s},
                      Sequence{"StartedHiddenMakesNoViewUntilTheFirstShow",
                               {{"load-hidden a", "keep"},
                                {"present b", "keep"},
                                {"hidden", "no timer"},
                                {"shown", "create"},
                                {"present c", "hold"},
                                {"loaded", "morph c"},
                                {"hidden", "timer"},
                                {"due", "release"},
                                {"shown", "restore"}}},
                      Sequence{"LoadAfterAReleaseMakesANewView",
                               {{"load a", "create"},
                                {"hidden", "timer"},
                                {"due", "release"},
                                {"load b", "restore"},
                                {"present c", "hold"},
                                {"loaded", "morph c"}}}),
    [](const ::testing::TestParamInfo<Sequence>& info) { return info.param.name; });

TEST(PagePresenter, TheDocumentIsMadeAroundTheFirstBodyAndAgainAroundTheNewestOnRestore) {
  PagePresenter presenter("Korvane", 60s);
  ASSERT_EQ(presenter.load("<p>first</p>", true).action, PagePresenter::Action::Create);
  EXPECT_EQ(presenter.document(), ui::page_document("<p>first</p>", "Korvane"));
  presenter.page_loaded();
  presenter.present("<p>second</p>");
  // Morphs change the page, not the document a reload would serve.
  EXPECT_EQ(presenter.document(), ui::page_document("<p>first</p>", "Korvane"));

  auto timer = presenter.hidden();
  ASSERT_TRUE(timer);
  ASSERT_EQ(presenter.release_due(timer->ticket, false).action, PagePresenter::Action::Release);
  EXPECT_FALSE(presenter.has_view());
  presenter.present("<p>third</p>");
  ASSERT_EQ(presenter.shown().action, PagePresenter::Action::Restore);
  EXPECT_TRUE(presenter.has_view());
  EXPECT_FALSE(presenter.loaded());
  EXPECT_EQ(presenter.current_body(), "<p>third</p>");
  EXPECT_EQ(presenter.document(), ui::page_document("<p>third</p>", "Korvane"));
}

}  // namespace
