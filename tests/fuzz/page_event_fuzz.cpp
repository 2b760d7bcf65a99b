// Feeds arbitrary bytes to the browser host's page-event reader (the body of POST /event) and,
// for a submit, to the form-field reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/event.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto ev = ui::parse_page_event(std::string_view(reinterpret_cast<const char*>(data), size));
  if (ev) (void)ui::form_fields(*ev);
  return 0;
}
