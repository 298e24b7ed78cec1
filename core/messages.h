// The message catalog and message boxes.
//
// Every user-visible text is found by a four-digit number: in the built-in
// English catalog, or in a language file KW_LANG_<code>.MSJ from the data
// folder which, once loaded, replaces the catalog. Message boxes go through
// the platform layer and answer with the characters of message 0011.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/strdesc.h"

namespace mq::core {

// The catalog text for a number given as text ("0113"), or, for a full entry
// ("0113 text"), the entry's own text unless a loaded language file has the
// number. Empty when there is no such entry. The result is a view into the
// catalog or the string store.
[[nodiscard]] StrDesc Msg(StrDesc number);
[[nodiscard]] StrDesc Msg(int number);

// Language file state: not tried, tried without result, loaded.
enum class LanguageState : std::uint8_t { NotTried, NotFound, Loaded };
[[nodiscard]] LanguageState LanguageFileState();
// Loads the entries of a language file's text (what the first lookup does
// with the file it finds); false when no entry was loaded.
bool LanguageLoadText(std::string_view text);
// Forgets the loaded language (start of a test or a new run).
void LanguageReset();

// The built-in catalog's three blocks of tab-separated entries.
[[nodiscard]] StrDesc CatalogBlock(int block);

// Message box kinds.
namespace box {
inline constexpr int Info = 0;
inline constexpr int Warning = 1;
inline constexpr int OkCancel = 2;
inline constexpr int Stop = 3;
inline constexpr int RetryCancel = 4;
inline constexpr int YesNo = 5;
inline constexpr int YesNoCancel = 6;
}  // namespace box

// The control character Cancel, Abort and Ignore answer with.
inline constexpr char kAnswerCancel = 3;

// Shows a box of `kind`; an empty caption takes the kind's default. Returns
// the first character of item 1 of message 0011 for OK, Retry and Yes, of
// item 2 for No, 3 for Cancel/Abort/Ignore, and 0 when the box failed.
char ShowMessage(StrDesc text, StrDesc caption, int kind);
// A Yes/No box; true on Yes.
[[nodiscard]] bool Confirm(StrDesc text);

// File name with the language suffix (_en, _es, ...) before its first extension.
[[nodiscard]] StrDesc LocalizedName(StrDesc file_name, StrDesc language);

}  // namespace mq::core
