// Built-in functions of the expression language.
//
// Expressions call 33 functions by name (upper or lower case). Each function
// states how its argument text is evaluated, how many arguments it takes and
// what it returns; arguments travel on string list 35, a stack that is cut
// back after every call. Functions that belong to later layers (records,
// files of the data dictionary, the script interpreter) are reached through
// services the shell installs (services.h) and answer 148 until their
// layer is present.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/strdesc.h"

namespace mq::lang {

using core::Status;
using core::StrDesc;

// The function list as stored; a function's number is its 1-based position.
inline constexpr std::string_view kFunctionList =
    "_#,FN#FLEN,FN#SLEN,FN#PARM,FN#VALN,FN#ACUM,CHK#,FILEFIND,FILEREL,FILELOCATE,FILESEL,"
    "FN$CHNG,FN$CHRS,FN$DATE,FN$FLDS,FN$MASK,FN$MIDS,FN$PARM,FN$TRIM,ENVELOP$,CHK$,SORT$,"
    "EXEC$,READ$,WRITE,MACRO$,ENVRON$,_$,KEY$,TIME$,IER,EXP$,SQLCHILD";
inline constexpr std::uint16_t kFunctionCount = 33;

// The number of a function name, found exactly or else after upper-casing;
// 0 for a name that is no function. At the first call the list is stored,
// NUL-separated, as environment value 8.
[[nodiscard]] std::uint16_t FunctionNumber(StrDesc name);

// Calls function `number` (1..33) with the text between its parentheses.
// The value is left as the newest string-area allocation; the result is 0
// for a number, 1 for a string, 5 for a refused sort-area insertion, or an
// error code of 122 and above.
[[nodiscard]] Status CallFunction(std::uint16_t number, StrDesc args);

// Closes the files FILESEL opened and no FILESEL closed: they end with the
// program (exit sequence) or the language's reset.
void FileSelStreamsClose();

// Function numbers: positions in kFunctionList.
namespace fn {
inline constexpr std::uint16_t Acc = 1, FLen = 2, SLen = 3, Parm = 4, ValN = 5, Acum = 6, ChkNumber = 7,
                               FileFind = 8, FileRel = 9, FileLocate = 10, FileSel = 11, Chng = 12,
                               Chrs = 13, Date = 14, Flds = 15, Mask = 16, Mids = 17, SParm = 18,
                               Trim = 19, Envelop = 20, ChkString = 21, Sort = 22, Exec = 23, Read = 24,
                               Write = 25, Macro = 26, Envron = 27, Store = 28, Key = 29, Time = 30,
                               Ier = 31, Exp = 32, SqlChild = 33;
}  // namespace fn

namespace detail {
// Item n (1-based) of kFunctionList, for checking the numbers above.
consteval std::string_view FunctionListItem(std::uint16_t n) {
    std::string_view rest = kFunctionList;
    for (; n > 1; --n) rest.remove_prefix(rest.find(',') + 1);
    return rest.substr(0, rest.find(','));
}
inline constexpr auto kFunctionNumbers = std::to_array<std::pair<std::uint16_t, std::string_view>>({
    {fn::Acc, "_#"},          {fn::FLen, "FN#FLEN"},       {fn::SLen, "FN#SLEN"},    {fn::Parm, "FN#PARM"},
    {fn::ValN, "FN#VALN"},    {fn::Acum, "FN#ACUM"},       {fn::ChkNumber, "CHK#"},  {fn::FileFind, "FILEFIND"},
    {fn::FileRel, "FILEREL"}, {fn::FileLocate, "FILELOCATE"}, {fn::FileSel, "FILESEL"}, {fn::Chng, "FN$CHNG"},
    {fn::Chrs, "FN$CHRS"},    {fn::Date, "FN$DATE"},       {fn::Flds, "FN$FLDS"},    {fn::Mask, "FN$MASK"},
    {fn::Mids, "FN$MIDS"},    {fn::SParm, "FN$PARM"},      {fn::Trim, "FN$TRIM"},    {fn::Envelop, "ENVELOP$"},
    {fn::ChkString, "CHK$"},  {fn::Sort, "SORT$"},         {fn::Exec, "EXEC$"},      {fn::Read, "READ$"},
    {fn::Write, "WRITE"},     {fn::Macro, "MACRO$"},       {fn::Envron, "ENVRON$"},  {fn::Store, "_$"},
    {fn::Key, "KEY$"},        {fn::Time, "TIME$"},         {fn::Ier, "IER"},         {fn::Exp, "EXP$"},
    {fn::SqlChild, "SQLCHILD"},
});
consteval bool FunctionNumbersMatch() {
    for (std::size_t i = 0; i < kFunctionNumbers.size(); ++i)
        if (kFunctionNumbers[i].first != i + 1 || FunctionListItem(kFunctionNumbers[i].first) != kFunctionNumbers[i].second)
            return false;
    return true;
}
}  // namespace detail
static_assert(detail::kFunctionNumbers.size() == kFunctionCount);
static_assert(detail::FunctionNumbersMatch(), "fn:: numbers and kFunctionList disagree");

// A later layer's part of a built-in (records, file structures, streams,
// configuration files): receives the evaluated arguments (kind 0 number as
// its 8-byte descriptor, 1 string) and pushes its value like CallFunction.
// 163 means "not mine" where the built-in has a fallback of its own (a disk
// file for FN#FLEN). Until one is installed (services.h) these functions fail with 148
// (FEATUREREMOVED) naming the function.
struct ArgValue;
using ForwardFn = Status(std::uint16_t number, const ArgValue* args, std::uint16_t count);

// The configuration-file services of the application shell, installed by
// it: `run` executes a configuration file (flags value 1: a missing file is
// 164), `merge` writes NAME=value items into one and runs it. EXEC$ of a
// name with an extension and WRITE at position -2 use them; until they are
// installed those forms fail with 148.
struct ConfigServices {
    Status (*run)(StrDesc pattern, std::uint16_t flags);
    Status (*merge)(StrDesc file, StrDesc assignments);
};

// A gate in front of every disk file and stream the built-ins touch
// (READ$, WRITE, FILESEL on streams, FN#FLEN of a disk file, file dates and
// times, EXEC$ of a configuration file): called with the file name after
// placeholders, or with the stream number for the stream forms (the name
// then empty), and whether the call writes. A status of 128 or more refuses the call and becomes the
// function's status. Fuzz targets install one that refuses everything, so
// generated expressions never read the terminal or write files; without a
// gate every call goes through.
using FileGateFn = Status(StrDesc name, std::uint16_t slot, bool write);

// The presentation of a field reference for FN$FLDS, installed by the
// record layer (services.h): pushes the text of the field named by `reference` in
// presentation format `format` (1 the display form) and returns 1, or an
// error code. Until it is installed, format 0 gives the field's value as
// the field reader returns it and any other format fails with 148.
using FieldTextFn = Status(StrDesc reference, std::int64_t format);

// The date and mask services of the field-format layer (services.h):
// the one date implementation of the runtime. Until installed, FN$DATE,
// TIME$ with a file, the date kinds of FN#VALN and FN$MASK fail with 148.
struct FormatServices {
    StrDesc (*date_display)(StrDesc value, int type);   // YYYYMMDD to display type
    StrDesc (*date_parse)(StrDesc input);               // input to YYYYMMDD, "" if invalid
    std::int32_t (*date_today)();                       // today as YYYYMMDD
    std::int32_t (*date_add)(std::int32_t date, std::int32_t n, int unit);
    std::int32_t (*date_part)(std::int32_t date, int part);
    int (*date_unit)(char letter);                      // D M Y V -> 1 2 4 15, else 0
    StrDesc (*mask_apply)(StrDesc mask_descriptor, StrDesc value);
};

}  // namespace mq::lang
