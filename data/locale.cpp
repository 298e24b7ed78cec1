// The locale strings of the field formats, read from environment value 0 or
// from catalog messages 0019 and 0117.
#include "data/locale.h"

#include "core/lists.h"
#include "core/messages.h"
#include "core/strops.h"
#include "core/strstore.h"

namespace mq::data {
namespace {

using core::Lit;

constexpr char kDefaultNumbers[] = ".,'0123456789.-D',' NY','  ,NO,YES'";
constexpr char kDefaultDates[] =
    "'January,February,March,April,May,June,July,August,September,October,November,December',"
    "'[M] [D],[Y]'";

// Item n of a comma list without its quotes; `fallback` when the item is empty.
StrDesc quoted_item(StrDesc list, int n, StrDesc fallback) {
    const StrDesc item = core::StrUnquote(core::ListItem(list, ',', n));
    return item.ok() && item.length ? item : fallback;
}

}  // namespace

Locale LocaleGet() {
    // Environment value 0 holds message 0019 and message 0117, each followed
    // by the locale separator; before start-up wrote it, ask the catalog.
    const StrDesc env = core::EnvValue(core::env::Locale);
    StrDesc numbers = core::ListItem(env, core::env::kLocaleSeparator, 1);
    StrDesc dates = core::ListItem(env, core::env::kLocaleSeparator, 2);
    if (!env.ok() || env.length == 0) {
        numbers = core::Msg(19);
        dates = core::Msg(117);
    }
    if (!numbers.ok() || numbers.length < 2) numbers = Lit(kDefaultNumbers);
    if (!dates.ok() || dates.length == 0) dates = Lit(kDefaultDates);

    const StrDesc default_numbers = core::StrSub(Lit(kDefaultNumbers), 2);
    const StrDesc default_dates = Lit(kDefaultDates);
    Locale l;
    l.decimal = numbers.data[0];
    l.thousands = numbers.data[1];
    // After the two separators: "'digits','letters','words'".
    const StrDesc rest = core::StrSub(numbers, 2);
    l.numeric_chars = quoted_item(rest, 1, quoted_item(default_numbers, 1, Lit("")));
    l.logical_letters = quoted_item(rest, 2, quoted_item(default_numbers, 2, Lit("")));
    l.logical_words = quoted_item(rest, 3, quoted_item(default_numbers, 3, Lit("")));
    l.months = quoted_item(dates, 1, quoted_item(default_dates, 1, Lit("")));
    l.long_template = quoted_item(dates, 2, quoted_item(default_dates, 2, Lit("")));
    if (core::ListCount(l.months, ',') < 12) l.months = quoted_item(default_dates, 1, Lit(""));
    return l;
}

StrDesc LocaleLogicalWord(const Locale& l, int n) {
    if (n < 1 || n > 3) return Lit("");
    return core::ListItem(l.logical_words, ',', n);
}

StrDesc LocaleMonthName(const Locale& l, int month) {
    if (month < 1 || month > 12) return Lit("");
    return core::StrTrim(core::ListItem(l.months, ',', month));
}

}  // namespace mq::data
