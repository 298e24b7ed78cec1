// The Accept dialogs of the set-up and of Run, through the window layer's
// service, and the items of their answers.
#pragma once

#include <string>
#include <string_view>

#include "core/lists.h"
#include "core/status.h"
#include "core/strops.h"
#include "transfer/internal/common.h"
#include "transfer/services.h"

namespace mq::transfer::internal {

// Asks with the installed dialog; 148 naming what was asked when none is
// installed.
[[nodiscard]] inline AcceptAnswer Ask(core::StrDesc title, core::StrDesc fields, std::string_view what) {
    const AcceptFn accept = InstalledServices().accept;
    if (!accept) {
        AcceptAnswer a;
        a.status = Fail(core::st::FEATUREREMOVED, "Accept dialog (" + std::string(what) + ")");
        return a;
    }
    return accept(title, fields);
}

// Item n of an answer's values, without its quotes.
[[nodiscard]] inline std::string AnswerItem(core::StrDesc values, int n) {
    return std::string(core::StrUnquote(core::StrTrim(core::ListItem(values, ',', n))).view());
}

}  // namespace mq::transfer::internal
