// The limits dialogs of reports and transfers: the operator first marks the
// fields of a data file that limit the selection (L for a range, S for a
// single value), then enters the limits in a dialog generated from the
// marks, whose conditions select the records.
#pragma once

#include <cstdint>

#include "core/strdesc.h"

namespace mq::ui {

using core::Status;
using core::StrDesc;

// The fields offered for marking: the first eight of the file at most.
inline constexpr std::uint16_t kLimitFieldsMax = 8;
// Titles: "Limit Fields Selection" and "Report Limits Capture".
inline constexpr int kLimitSelectionTitle = 86;
inline constexpr int kLimitsCaptureTitle = 81;
// The words of the labels: items 4 and 5 of message 0080, "(From)" and
// "(To)  ".
inline constexpr int kLimitWordsMessage = 80;

// The marks: an Accept titled by message 0086 with one field
// "'NAME(L/S):':'A1'" per field of `file` (the first eight at most). The
// values list (one answer per field) on the area in `answers`; the dialog's
// status (122 when cancelled, 168 for a file without fields).
[[nodiscard]] Status LimitFieldsSelection(std::uint16_t file, StrDesc& answers);

// The field list of the limits: per answer, in order (normalised, its first
// character, in either case), L gives 'NAME (From):':'Tw':NAME{}>= and 'NAME (To)  :':'Tw':
// NAME{}<= (T the field's type letter, w its width), S gives
// 'NAME :':'Tw':NAME{}==, any other answer nothing. On the area; empty when
// no answer marks a field. `first` receives the number of the first field
// that got definitions (0 for none). The caller shows the list with Accept
// under message 0081 and selects with the result's conditions.
[[nodiscard]] StrDesc LimitFieldsDialog(std::uint16_t file, StrDesc answers, std::uint16_t* first = nullptr);

}  // namespace mq::ui
