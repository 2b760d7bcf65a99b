#pragma once
// Sizes shared by the pages. The window has its own 46-pixel title bar; everything below it is
// one viewport height minus that bar. Written out as whole class names so the stylesheet
// generator finds them here.
namespace components {

inline constexpr const char* TITLE_BAR_HEIGHT = "h-[46px]";
inline constexpr const char* CONTENT_HEIGHT = "h-[calc(100vh-46px)]";
inline constexpr const char* CONTENT_MIN_HEIGHT = "min-h-[calc(100vh-46px)]";

}  // namespace components
