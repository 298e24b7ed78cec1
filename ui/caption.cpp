// The caption format of the main window and of screen titles.
#include "ui/caption.h"

#include "core/lists.h"
#include "core/paths.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "data/dates.h"

namespace mq::ui {

StrDesc CaptionText(StrDesc title) {
    if (const core::Status c = core::StrCheck(title)) return core::StrError(c);
    core::AreaGuard guard;
    // An empty title is replaced by the application description.
    const StrDesc shown = title.length ? title : core::StrCopy(core::EnvValue(core::env::AppDescrip));
    const StrDesc date = data::DateDisplay(core::Lit(""), 4);
    // The database name is item 2 of the connection value, trimmed and unquoted.
    const StrDesc database = core::StrCopy(core::StrUnquote(core::StrTrim(core::ListItem(core::EnvValue(core::env::Connection), ',', 2))));
    const StrDesc here = core::CurrentFolder();
    StrDesc folder = core::Lit("");
    if (here.ok()) {
        // After trimming '/' characters, the text after the last remaining slash is the folder;
        // with no slash left the whole trimmed text is used, and an unreadable folder leaves it
        // empty.
        const StrDesc trimmed = core::StrTrim(here, 2, core::Lit("/"));
        const std::uint16_t slash = core::StrFindLastChar(trimmed, '/');
        folder = slash == core::kNone ? trimmed : core::StrSub(trimmed, slash + 1);
    }
    // Formatted with a size limit of 1024 and kept by the guard for the caller; a failed date is
    // shown as empty.
    return guard.Keep(core::StrFormat(1024, core::Lit(" %s  |  %s  |  %s %s |  %s  "),
                                      {shown, date.ok() ? date : core::Lit(""), database, folder, kCaptionAddress}));
}

}  // namespace mq::ui
