// Transactions: the mode word, the parameter keys kept in string-store
// list 10, their completion from the loaded parameter set, the layout items
// of STRUCT$ and the code-page table.
//
// A transaction is described by a 16-bit mode word (what flows where) and
// a set of keyed texts (which file, which fields, which records). The keys
// are item n of list 10 for the n-th key name; a key left empty is looked
// up in the parameter set on top of the stack, first qualified by the
// external file's extension ("CSV.FLDELIM$"), then alone.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/strdesc.h"
#include "core/strstore.h"

namespace mq::transfer {

using core::Status;
using core::StrDesc;

// The bits of the mode word, by value.
namespace tmode {
inline constexpr std::uint16_t Import = 1;             // records flow into the file (or are rewritten)
inline constexpr std::uint16_t Update = 2;             // relational update wanted
inline constexpr std::uint16_t ExternFile = 4;         // an external file or standard stream
inline constexpr std::uint16_t Deleting = 8;           // records are deleted
inline constexpr std::uint16_t Stream = 16;            // external records are text lines
inline constexpr std::uint16_t Delimited = 32;         // fields separated by the delimiter
inline constexpr std::uint16_t Append = 64;            // an export appends
inline constexpr std::uint16_t IndexChk = 128;         // count records only
inline constexpr std::uint16_t BatchMode = 256;        // no dialogs; SQL errors of imports ignored
inline constexpr std::uint16_t Overwrite = 512;        // an import updates existing records
inline constexpr std::uint16_t RelationalReset = 1024; // the table is emptied first
inline constexpr std::uint16_t ExternIndexed = 2048;   // indexed external files (no imports)
inline constexpr std::uint16_t IsSql = 4096;           // the other side is a table of the database
inline constexpr std::uint16_t UsrUpdate = 8192;       // not supported
inline constexpr std::uint16_t HumanRead = 16384;      // a readable list
inline constexpr std::uint16_t CodePage = 32768;       // records translated from code page 850
}  // namespace tmode

// The names of the bits from value 1 up, as the parameter files write them.
inline constexpr std::string_view kModeNames =
    "IMPORT,UPDATE,EXTERNFILE,DELETING,STREAM,DELIMITED,APPEND,INDEXCHK,BATCHMODE,OVERWRITE,"
    "RELATIONAL_RESET,EXTERN_INDEXED,IS_SQL,USR_UPDATE,HUMAN_READ";
inline constexpr int kNamedModeBits = 15;

// The kinds the transactions menu offers.
namespace tkind {
inline constexpr std::uint16_t Predefined = 0;
inline constexpr std::uint16_t SelfUpdate = tmode::Import;                                          // 1
inline constexpr std::uint16_t RelationalUpdate = tmode::Import | tmode::Update;                    // 3
inline constexpr std::uint16_t ExportRelative = tmode::ExternFile;                                  // 4
inline constexpr std::uint16_t ImportRelative = tmode::ExternFile | tmode::Import;                  // 5
inline constexpr std::uint16_t Deletion = tmode::Deleting;                                          // 8
inline constexpr std::uint16_t RelationalUnupdate = tmode::Import | tmode::Update | tmode::Deleting;  // 11
inline constexpr std::uint16_t ExportSequential = tmode::ExternFile | tmode::Stream;                // 20
inline constexpr std::uint16_t ImportSequential = ExportSequential | tmode::Import;                 // 21
inline constexpr std::uint16_t ExportDelimited = ExportSequential | tmode::Delimited;               // 52
inline constexpr std::uint16_t ImportDelimited = ExportDelimited | tmode::Import;                   // 53
inline constexpr std::uint16_t Counter = tmode::IndexChk;                                           // 128
inline constexpr std::uint16_t SqlSelfUpdate = tmode::Import | tmode::IsSql;                        // 4097
inline constexpr std::uint16_t ExportList = tmode::HumanRead | ExportSequential;                    // 16404
}  // namespace tkind

// The parameter keys: item n of list 10 holds key n; item 0 the target.
inline constexpr std::uint16_t kParamList = core::lists::Transfer;
namespace tkey {
inline constexpr std::uint16_t Target = 0;
inline constexpr std::uint16_t File = 1, BuffSize = 2, Set = 3, Merge = 4, Cond = 5, UnicKey = 6, UnicCri = 7,
                               Struct = 8, Resets = 9, Inics = 10, Fins = 11, RstCris = 12, FlDelim = 13,
                               RcDelim = 14, WrExp = 15, Trigger = 16, AcBound = 17, AcConfirm = 18,
                               Header = 19, SqlTable = 20, TarPath = 21, Limits = 22, Index = 23;
inline constexpr std::uint16_t kCount = 23;
}  // namespace tkey
inline constexpr std::string_view kKeyNames =
    "FILE,BUFFSIZE,SET$,MERGE$,COND$,UNICKEY$,UNICCRI$,STRUCT$,RESETS$,INICS$,FINS$,RSTCRIS$,FLDELIM$,"
    "RCDELIM$,WREXP$,TRIGGER$,ACBOUND$,ACCONFIRM$,HEADER$,SQLTABLE$,TARPATH$,LIMITS$,INDEX$";
// The one key with a built-in default (not in batch mode): the bounds
// dialog asks for the first field twice.
inline constexpr std::string_view kDefaultBounds = "1{},1{}";
// The key of a saved configuration that holds the mode word, and the keys
// of the open-mode list, the relational-update option and the target.
inline constexpr std::string_view kModeKey = "TRANSPARMSMODE%";
inline constexpr std::string_view kOpenKey = "OPEN$";
inline constexpr std::string_view kRelOptKey = "RELOPT%";
inline constexpr std::string_view kTargetKey = "TARGET$";

// The name of key n (1..23); empty otherwise.
[[nodiscard]] StrDesc KeyName(std::uint16_t key);
// The key of a name (FILE ... INDEX$, without case); 0 when none.
[[nodiscard]] std::uint16_t KeyByName(StrDesc name);

// Item n of list 10 (a view, valid until the list changes).
[[nodiscard]] StrDesc TransParam(std::uint16_t key);
// Sets item n of list 10. The store's status.
[[nodiscard]] Status TransParamSet(std::uint16_t key, StrDesc value);
// Empties list 10.
void TransParamsClear();

// The extension of an external file name, without its full stop; empty
// when it has none. A view.
[[nodiscard]] StrDesc TargetExtension(StrDesc target);

// Looks a name up in a parameter text: the entry "EXT.NAME" when the
// extension is not empty, then "NAME"; the normalised value (trimmed,
// unquoted, bare words upper-cased) on the area; empty when neither is there.
[[nodiscard]] StrDesc QualifiedParam(StrDesc text, StrDesc extension, StrDesc name);

// The mode word completed from a parameter text: every named bit whose
// entry (qualified by the extension, then alone) reads 1 is set.
[[nodiscard]] std::uint16_t ModeFromParameters(std::uint16_t mode, StrDesc text, StrDesc extension);

// Fills every empty key of list 10 from the parameter text (qualified, then
// alone), and gives ACBOUND$ its default unless `batch`. The texts may be
// views into the string store. The store's status.
[[nodiscard]] Status LoadParameters(StrDesc text, StrDesc extension, bool batch);

// One item of STRUCT$: an optional width of 1 to 3 digits and ";" in front
// of a field reference or, when the item holds "=", an assignment.
struct StructItem {
    std::uint16_t width = 0;  // 0 when none was written
    StrDesc text{};           // the reference or the assignment, trimmed (a view)
    bool assignment = false;  // holds "=" (outside quotes)
};

// Cuts STRUCT$ into its items (commas outside quotes and parentheses
// separate them). 147 (SINTAXERROR, the item as detail) for an empty item,
// a width that is not 1 to 3 digits, or more than kMaxStructItems items.
inline constexpr std::size_t kMaxStructItems = 1024;
[[nodiscard]] Status ParseStruct(StrDesc text, std::vector<StructItem>* out);

// The code-page translation of records (bit value 32768): the listed bytes
// of code page 850 become their Windows-1252 counterparts, the box-drawing
// bytes blanks; every other byte stays.
[[nodiscard]] const std::array<unsigned char, 256>& CodePageTable();
// Translates bytes in place.
void TranslateCodePage(char* bytes, std::size_t length);

// The transaction command: "mode,file,bounds,,,update expression". The mode
// item is evaluated; the other items are views of the command.
struct TransCommand {
    std::uint16_t mode = 0;
    StrDesc file{};
    StrDesc bounds{};
    StrDesc update{};
};
// 0, or the evaluation's error, or 163 (BADINPUTDATA, the item as detail)
// for a mode that is not a number from 0 to 65535.
[[nodiscard]] Status ParseCommand(StrDesc command, TransCommand* out);

}  // namespace mq::transfer
