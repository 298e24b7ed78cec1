// The device selection's rules: control masks and the device text built.
#include "output/devselect.h"

#include <array>

#include "core/status.h"
#include "core/strstore.h"
#include "output/outfile.h"

namespace mq::output {
namespace {

// One row of the device table: a device name and the control bits it enables.
struct DeviceMaskEntry {
    std::string_view name;
    std::uint16_t mask;
};
// The masks combine the selmask bits. 0x1C is lines, width and step (4+8+16). 0x3C adds view (32).
// 0x1F adds speed and line settings (1+2) to those three.
constexpr auto kMasks = std::to_array<DeviceMaskEntry>({
    {"CON", 0x1C},  {"LPT1", 0x1C}, {"LPT2", 0x1C},  {"LPT3", 0x1C},  {"LPT4", 0x1C}, {"LPT5", 0x1C},  {"LPT6", 0x1C},
    {"PDF", 0x3C},  {"TXT", 0x3C},  {"COM1:", 0x1F}, {"COM2:", 0x1F}, {"DEV", 0},     {"WINPRN", 0},
});
static_assert(kMasks.size() == 13, "one mask per offered device");

}  // namespace

// The comparison is exact and with case. A name missing from the table gets 0, so SelectionBuild
// adds no switch for it.
std::uint16_t SelectionMask(std::string_view device) {
    for (const DeviceMaskEntry& e : kMasks)
        if (e.name == device) return e.mask;
    return 0;
}

Status SelectionBuild(const Selection& s, std::string& spec) {
    spec.clear();
    if (s.device.empty()) return DeviceFail(core::st::BADINPUTDATA, "0084");
    const std::uint16_t mask = SelectionMask(s.device);
    // For a serial device the speed follows the name with no separator. Device "COM1:", speed
    // "9600" and settings "N,8,1" give "COM1:9600,N,8,1".
    if (mask & selmask::Speed) {
        spec = s.device + s.speed;
        if (!s.settings.empty()) spec += "," + s.settings;
    } else if (s.device == "PDF" || s.device == "TXT") {
        spec = s.file;
    } else {
        spec = s.device;
    }
    // A switch is appended only when the device enables that control and the chosen value is not
    // empty.
    const auto add = [&spec, mask](std::uint16_t bit, const char* sw, const std::string& value) {
        if ((mask & bit) && !value.empty()) spec += std::string(" ") + sw + value;
    };
    add(selmask::Lines, "/LP:", s.lines);
    add(selmask::Width, "/WD:", s.width);
    add(selmask::Step, "/ST:", s.step);
    add(selmask::View, "/VW:", s.view);
    return core::StoreSet(core::lists::Messages, kSelectionItem, View(spec));
}

}  // namespace mq::output
