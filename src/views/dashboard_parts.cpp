#include "views/dashboard_parts.hpp"

#include <string_view>

#include "components/card.hpp"
#include "views/dashboard_rules.hpp"
#include "views/info_card.hpp"
#include "views/route.hpp"
#include "views/sidebar.hpp"
#include "views/texts.hpp"

namespace views::dashboard {
namespace {

using inventory::DiskInfo;
using inventory::MacAddressInfo;
using inventory::MemoryModuleInfo;
using inventory::SystemInfo;

// The name goes into data attributes, so a cell's meaning can be read without knowing its CSS
// classes. The last return is for a value outside the enumerators.
const char* tone_name(Tone tone) {
  switch (tone) {
    case Tone::Green:
      return "green";
    case Tone::Amber:
      return "amber";
    case Tone::Red:
      return "red";
    case Tone::Grey:
      return "grey";
  }
  return "grey";
}

// Grey has no bar colour of its own and would come out green; the usage rule yields only red,
// amber and green.
const char* bar_classes(Tone tone) {
  switch (tone) {
    case Tone::Red:
      return "bg-red-500";
    case Tone::Amber:
      return "bg-amber-500";
    default:
      return "bg-green-500";
  }
}

// Grey leaves the switch and shares the neutral classes at the end, which is how an unrecognised
// SMART status is drawn.
const char* pill_classes(Tone tone) {
  switch (tone) {
    case Tone::Green:
      return "bg-green-900/40 text-green-300";
    case Tone::Amber:
      return "bg-amber-900/40 text-amber-300";
    case Tone::Red:
      return "bg-red-900/40 text-red-300";
    case Tone::Grey:
      break;
  }
  return "bg-gray-700 text-gray-300";
}

const char* temperature_classes(Tone tone) {
  switch (tone) {
    case Tone::Red:
      return "text-red-400";
    case Tone::Amber:
      return "text-amber-400";
    default:
      return "text-gray-400";
  }
}

ui::Node section(const char* id, const char* icon, const char* title, const char* delay_class,
                 ui::Node body) {
  return components::card(ui::section().id(id).cls("mt-8"), "overflow-hidden animate-slide-up")
      .cls(delay_class)
      .add(components::card_header("px-6 py-4", ui::span().cls("text-xl").text(icon),
                                   ui::h2().cls("text-lg font-bold text-white").text(title)),
           std::move(body));
}

// The order of `columns` must match the order in which the row builders add their cells; nothing
// checks it, and a mismatch puts values under the wrong heading.
ui::Node head_row(std::initializer_list<const char*> columns) {
  auto row = ui::tr();
  for (const char* c : columns) {
    row.add(
        ui::th()
            .cls("px-4 py-3 text-left text-xs font-medium uppercase tracking-wide text-gray-400")
            .text(c));
  }
  return ui::thead().cls("bg-gray-900/50").add(std::move(row));
}

// `rows` is a fragment of finished rows. The outer div scrolls sideways, because the section
// around it would otherwise cut off the right-hand columns in a narrow window.
ui::Node table(const char* id, ui::Node head, ui::Node rows) {
  return ui::div()
      .cls("overflow-x-auto")
      .add(ui::table()
               .id(id)
               .cls("w-full text-sm")
               .add(std::move(head),
                    ui::tbody().cls("divide-y divide-gray-700").add(std::move(rows))));
}

ui::Node cell() {
  return ui::td().cls("px-4 py-3 text-gray-100");
}

ui::Node mono(const std::string& text) {
  return ui::code().cls("px-2 py-1 rounded bg-gray-900 font-mono text-xs break-all").text(text);
}

ui::Node pill(const char* classes, const std::string& text) {
  return ui::span()
      .cls("inline-block px-2 py-0.5 rounded-full text-xs font-medium")
      .cls(classes)
      .text(text);
}

// With 500 GB in total and 125 GB free the percentage is 75, the tone amber, and the bar 75% wide.
// The percentage is already held within 0 to 100, so it can serve directly as a width.
ui::Node usage_cell(const DiskInfo& disk) {
  const int percent = usage_percent(disk.total_gb, disk.available_gb);
  const Tone tone = usage_tone(percent);
  return cell().add(
      ui::div()
          .cls("flex items-center gap-2")
          .add(ui::div()
                   .cls("w-24 h-2 rounded-full bg-gray-700 overflow-hidden")
                   .add(ui::div()
                            .attr("data-usage-bar", tone_name(tone))
                            .cls("h-full rounded-full animate-[korvane-usage-grow_1s_ease-out]")
                            .cls(bar_classes(tone))
                            .style("width: " + std::to_string(percent) + "%")),
               ui::span()
                   .attr("data-usage", std::to_string(percent))
                   .text(std::to_string(percent) + "%")));
}

ui::Node smart_cell(const DiskInfo& disk) {
  const Pill p = smart_pill(disk.smart_status);
  auto node = pill(pill_classes(p.tone), disk.smart_status);
  node.attr("data-smart", tone_name(p.tone)).cls_if(p.pulse, "relative animate-pulse-halo");
  return cell().add(std::move(node));
}

ui::Node temperature_cell(const DiskInfo& disk) {
  // Tests for presence and not for a value, so a reading of 0 is shown as 0. The "none" mark keeps
  // a missing reading apart from a normal one, which is marked "grey".
  if (!disk.temperature) {
    return cell().add(ui::span()
                          .cls("text-gray-600")
                          .attr("data-temperature", "none")
                          .text(texts::NO_TEMPERATURE));
  }
  const TemperatureStyle style = temperature_style(*disk.temperature);
  return cell().add(ui::span()
                        .attr("data-temperature", tone_name(style.tone))
                        .cls(temperature_classes(style.tone))
                        .cls_if(style.bold, "font-bold")
                        .text(std::to_string(*disk.temperature) + texts::DEGREES_SUFFIX));
}

ui::Node spinner_row(const char* colour_classes, const char* text) {
  return ui::div()
      .cls("flex flex-col items-center justify-center gap-3 py-10")
      .add(ui::div()
               .cls("w-8 h-8 rounded-full border-4 border-t-transparent animate-spin")
               .cls(colour_classes),
           ui::p().cls("text-gray-400").text(text));
}

}  // namespace

ui::Node dashboard_header(bool loading) {
  auto subtitle = ui::p().cls("mt-2 text-gray-400").text(texts::DASHBOARD_SUBTITLE);
  if (loading) {
    subtitle.add(ui::span().id("data-loading").cls("text-blue-400").text(texts::DATA_LOADING));
  }
  return ui::div().cls("mb-8").add(
      page_heading().cls("text-3xl font-bold text-white").text(route_info(Route::Dashboard).title),
      std::move(subtitle));
}

// Empty text fields fall back to the loading text one by one, so a partly filled inventory shows
// what it has. The external address comes separately, and a failed lookup must arrive as a
// non-empty text or it would read as still loading.
ui::Node info_cards(const SystemInfo& info, const std::string& external_ip) {
  // A count of 0 is taken as not collected yet; printed as it is, it would look like a real
  // reading.
  const std::string cores =
      info.cpu_cores == 0 ? std::string(texts::LOADING) : std::to_string(info.cpu_cores);
  InfoCard cpu(texts::ICON_CPU, texts::CPU_CARD_TITLE,
               {{texts::CPU_MODEL_LABEL, or_loading(info.cpu_model)},
                {texts::CPU_CORES_LABEL, cores},
                {"CPU ID", or_loading(info.cpu_id)},
                {texts::SYSTEM_TYPE_LABEL, or_loading(info.system_type)}});
  InfoCard network(texts::ICON_NETWORK, texts::NETWORK_CARD_TITLE,
                   {{texts::HOSTNAME_LABEL, or_loading(info.hostname)},
                    {texts::INTERNAL_IP_LABEL, or_loading(info.internal_ip)},
                    {texts::EXTERNAL_IP_LABEL, or_loading(external_ip)}});
  InfoCard board(texts::ICON_BOARD, texts::BOARD_CARD_TITLE,
                 {{texts::VENDOR_LABEL, or_loading(info.motherboard_vendor)},
                  {texts::MODEL_LABEL, or_loading(info.motherboard_model)},
                  {texts::SERIAL_LABEL, or_loading(info.motherboard_serial)}});
  InfoCard system(texts::ICON_SYSTEM, texts::OS_LABEL,
                  {{texts::OS_LABEL, or_loading(info.os)},
                   {texts::MEMORY_LABEL, memory_text(info)},
                   {texts::GRAPHICS_LABEL, or_loading(info.graphics_card)}});
  return ui::div()
      .id("info-cards")
      .cls("grid grid-cols-1 md:grid-cols-2 xl:grid-cols-3 gap-6 animate-fade-in")
      .add(cpu.render(), network.render(), board.render(), system.render());
}

ui::Node mac_section(const std::vector<MacAddressInfo>& adapters) {
  auto rows = ui::fragment();
  for (const MacAddressInfo& a : adapters) {
    rows.add(ui::tr().add(cell().cls("font-medium").text(a.name), cell().add(mono(a.mac))));
  }
  return section("mac-section", texts::ICON_MAC, texts::MAC_SECTION_TITLE, "[animation-delay:0.1s]",
                 table(MAC_TABLE_ID, head_row({texts::ADAPTER_NAME_COLUMN, texts::MAC_COLUMN}),
                       std::move(rows)));
}

// Known modules win over `loading`, so rows are shown as soon as there are any. Only an empty list
// needs the flag, to tell still waiting (the spinner) from nothing found (the empty notice).
ui::Node memory_section(const std::vector<MemoryModuleInfo>& modules, bool loading) {
  ui::Node body;
  if (modules.empty() && loading) {
    body = spinner_row("border-purple-500", texts::LOADING);
  } else if (modules.empty()) {
    body = ui::div()
               .cls("flex flex-col items-center justify-center gap-2 py-10")
               .add(ui::span().cls("text-3xl").text(texts::ICON_NOT_FOUND),
                    ui::p().cls("text-gray-400").text(texts::NO_MEMORY_MODULES));
  } else {
    auto rows = ui::fragment();
    for (const MemoryModuleInfo& m : modules) {
      // A missing speed becomes N/A because its pill would otherwise be an empty coloured shape;
      // the other fields are shown as delivered.
      rows.add(ui::tr().add(cell().cls("font-bold").text(m.slot), cell().text(m.size),
                            cell().add(pill("bg-purple-900/40 text-purple-300", m.memory_type)),
                            cell().add(pill("bg-gray-700 text-gray-300",
                                            m.speed.empty() ? std::string("N/A") : m.speed)),
                            cell().text(m.manufacturer), cell().add(mono(m.part_number))));
    }
    body = table(
        "memory-table",
        head_row({texts::SLOT_COLUMN, texts::CAPACITY_COLUMN, texts::TYPE_COLUMN,
                  texts::SPEED_COLUMN, texts::MANUFACTURER_COLUMN, texts::PART_NUMBER_COLUMN}),
        std::move(rows));
  }
  return section(MEMORY_SECTION_ID, texts::ICON_MEMORY, texts::MEMORY_SECTION_TITLE,
                 "[animation-delay:0.2s]", std::move(body));
}

ui::Node disk_section(const std::vector<DiskInfo>& disks) {
  auto rows = ui::fragment();
  for (const DiskInfo& d : disks) {
    // Nine cells for the nine headings below, in the same order; the last three come from the
    // helpers that apply the display rules.
    rows.add(ui::tr().add(cell().cls("font-bold").text(d.disk_name), cell().text(d.disk_model),
                          cell().add(pill("bg-gray-700 text-gray-300", d.disk_type)),
                          cell().text(d.file_system), cell().text(gigabytes_text(d.total_gb)),
                          cell().text(gigabytes_text(d.available_gb)), usage_cell(d), smart_cell(d),
                          temperature_cell(d)));
  }
  return section(
      "disk-section", texts::ICON_DISK, texts::DISK_SECTION_TITLE, "[animation-delay:0.3s]",
      table(DISK_TABLE_ID,
            head_row({texts::NAME_COLUMN, texts::MODEL_LABEL, texts::TYPE_COLUMN,
                      texts::FILE_SYSTEM_COLUMN, texts::TOTAL_COLUMN, texts::FREE_COLUMN,
                      texts::USAGE_COLUMN, texts::SMART_COLUMN, texts::TEMPERATURE_COLUMN}),
            std::move(rows)));
}

ui::Node dashboard_content(const SystemInfo& info, const std::vector<MemoryModuleInfo>& modules,
                           const std::string& external_ip, bool loading, bool ip_loading) {
  // The usage bars grow from empty to their share when they first appear.
  auto keyframes = ui::el("style").text("@keyframes korvane-usage-grow { from { width: 0; } }");
  return ui::div()
      .id(route_info(Route::Dashboard).id)
      // Busy until the inventory and the external address are in, for assistive technology
      // (and for anyone waiting on the page being complete).
      .attr("aria-busy", loading || ip_loading ? "true" : "false")
      .cls("p-8")
      .add(std::move(keyframes), dashboard_header(loading), info_cards(info, external_ip),
           mac_section(info.network_interfaces), memory_section(modules, loading),
           disk_section(info.disks));
}

}  // namespace views::dashboard
