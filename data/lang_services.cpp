// The date and mask services offered to the built-in functions.
#include "data/lang_services.h"

#include "core/strarea.h"
#include "data/dates.h"
#include "data/formats.h"
#include "lang/builtins.h"

namespace mq::data {

namespace {

StrDesc mask_apply(StrDesc descriptor, StrDesc value) {
    core::AreaGuard guard;
    const StrDesc mask = MaskFromDescriptor(descriptor);
    if (!mask.ok()) return mask;
    return guard.Keep(MaskApply(mask, value));
}

constexpr lang::FormatServices kServices = {
    DateDisplay, DateParse, DateToday, DateAdd, DatePart, DateUnitFromLetter, mask_apply,
};

}  // namespace

const lang::FormatServices& LangFormats() { return kServices; }

}  // namespace mq::data
