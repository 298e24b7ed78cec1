// Small helpers shared by the pieces of transfer/: texts of the standard
// library as descriptors, and recording an error with its detail.
#pragma once

#include <algorithm>
#include <string_view>

#include "core/status.h"
#include "core/strdesc.h"

namespace mq::transfer::internal {

// A descriptor over a view the caller keeps alive (cut at 65,535 bytes);
// an empty view gives the valid empty text, never the error descriptor.
[[nodiscard]] inline core::StrDesc Desc(std::string_view s) {
    if (s.empty()) return core::StrMake("", 0);
    return core::StrMake(s.data(), static_cast<std::uint16_t>(std::min<std::size_t>(s.size(), core::kNone)));
}

// Records `code` in module DataFile with `detail` and returns it.
inline core::Status Fail(core::Status code, std::string_view detail) {
    (void)core::Raise(core::mod::DataFile, code);
    return core::SetErrorDetail(code, Desc(detail));
}

}  // namespace mq::transfer::internal
