// The locale strings of the field formats: separators, numeric input
// characters, logical letters and words, month names and the long-date
// template.
//
// They come from catalog messages 0019 and 0117, which start-up copies into
// environment value 0 so that a translated catalog changes them; before
// start-up has done so they are read from the catalog directly.
#pragma once

#include "core/strdesc.h"

namespace mq::data {

using core::StrDesc;

struct Locale {
    char decimal = '.';     // decimal separator shown to the operator
    char thousands = ',';   // grouping separator shown to the operator
    StrDesc numeric_chars;  // characters accepted in numeric input, "0123456789.-D"
    StrDesc logical_letters;  // input letters for unset, no, yes: " NY"
    StrDesc logical_words;    // comma list of the words for unset, no, yes
    StrDesc months;           // comma list of the twelve month names
    StrDesc long_template;    // "[M] [D],[Y]"
};

// The current locale. The views point into the string store or the catalog
// and stay valid until the environment values change. A missing or short
// item falls back to the built-in default.
[[nodiscard]] Locale LocaleGet();

// Item n (1-3) of the logical words, n 1-12 of the month names; empty
// views when absent.
[[nodiscard]] StrDesc LocaleLogicalWord(const Locale& l, int n);
[[nodiscard]] StrDesc LocaleMonthName(const Locale& l, int month);

}  // namespace mq::data
