#include "components/icon.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Icon, OneStrokePathOnTheTwentyFourGrid) {
  EXPECT_EQ(ui::to_html(components::icon("M5 13l4 4L19 7", "w-4 h-4 text-blue-400")),
            "<svg viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" "
            "stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\" "
            "aria-hidden=\"true\" class=\"w-4 h-4 text-blue-400\"><path d=\"M5 13l4 4L19 "
            "7\"></path></svg>");
}

}  // namespace
