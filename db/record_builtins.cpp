// Record access offered to the expression language: field references
// FIELD{FILE} and the built-ins FILEFIND, FILELOCATE, FILEREL, FILESEL,
// KEY$, IER and FN#FLEN of a file structure; and the dictionary's
// file-defined notice, which resets the file's control entry.
#include <cstring>

#include "core/hooks.h"
#include "core/status.h"
#include "core/strarea.h"
#include "core/streams.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "data/dictionary.h"
#include "db/connection.h"
#include "db/filefacts.h"
#include "db/multirow.h"
#include "db/records.h"
#include "db/sqlbuild.h"
#include "db/sqlexpr.h"
#include "lang/builtins.h"
#include "lang/evaluator.h"
#include "lang/numbers.h"
#include "lang/sysflags.h"
#include "lang/variables.h"

namespace mq::db {
namespace {

using namespace mq::core;
using lang::ArgValue;
namespace fn = lang::fn;

bool given(const ArgValue* a, std::uint16_t count, std::uint16_t i) {
    return i < count && !(a[i].kind == lang::ev::String && a[i].value.empty());
}

// An integer argument (a text is read as a number); `def` when absent.
Status integer_arg(const ArgValue* a, std::uint16_t count, std::uint16_t i, std::int64_t def, std::int64_t* out) {
    *out = def;
    if (!given(a, count, i)) return 0;
    lang::Num n = 0;
    const Status c = a[i].kind == lang::ev::Number ? lang::NumFromDesc(a[i].value, &n)
                                                   : lang::NumFromText(a[i].value, lang::Precision(), &n);
    if (c) return c;
    *out = lang::NumToInteger(n, lang::Precision());
    return 0;
}

// A file argument: a number, or a file name; 0 (the current file) when absent.
Status file_arg(const ArgValue* a, std::uint16_t count, std::uint16_t i, int* file) {
    *file = 0;
    if (!given(a, count, i)) return 0;
    if (a[i].kind == lang::ev::String) {
        const std::uint16_t n = data::DictFileByName(a[i].value);
        if (n == 0) {
            SetErrorDetail(st::DATAOUTBOUND, a[i].value);
            return Raise(mod::DataFile, st::DATAOUTBOUND);
        }
        *file = n;
        return 0;
    }
    std::int64_t n = 0;
    if (const Status c = integer_arg(a, count, i, 0, &n)) return c;
    if (n < 1 || n > 0x7FFF) return CheckFile(n < 1 ? -1 : 0x7FFF);
    *file = static_cast<int>(n);
    return CheckFile(*file);
}

// The function's value: an outcome as a number, an error as the status.
Status result(Status status) {
    if (IsFailure(status)) return status;
    lang::Num n = 0;
    if (const Status c = lang::NumFromInteger(status, lang::Precision(), &n)) return c;
    return StrCheck(lang::NumPush(n)) ? st::OUTOFMEMORY : lang::ev::Number;
}

StrDesc text_arg(const ArgValue* a, std::uint16_t count, std::uint16_t i) {
    if (!given(a, count, i)) return Lit("");
    if (a[i].kind == lang::ev::String) return a[i].value;
    lang::Num n = 0;
    (void)lang::NumFromDesc(a[i].value, &n);
    const StrDesc t = lang::NumToText(n, lang::Precision());
    return t.ok() && t.empty() ? Lit("0") : t;
}

// The search of FILEFIND; temporaries are gone when it returns.
Status file_find(StrDesc value, int file, int key, int flags) {
    AreaGuard guard;
    if (flags & 8) {
        const StrDesc condition = ExpressionToCondition(value);
        if (const Status c = StrCheck(condition)) return c;
        if (key > 0)
            if (const Status c = SetCurrentKey(file, key)) return c;
        const Status s = Move(file, VerbAction(Lit("TOP")));
        return s == 0 ? Move(file, VerbAction(Lit("NXT")), condition) : s;
    }
    Status s = Find(file, key, value, flags & 3);
    if (s == rec::End && (flags & 4) && key > 0) {
        // The value stays the search's status; only a failed insert replaces it.
        Status c = SetKeyFields(file, key, value);
        if (c == 0) c = Insert(file);
        if (c) return c;
    }
    return s;
}

// FILEFIND(value; file; key; flags): flags 8 searches from the first record
// forwards with the value translated to SQL (the first record itself is not
// tested); otherwise Find, and with flags 4 a record that is not found is
// inserted with the key fields set from the value when a key was given.
Status f_filefind(const ArgValue* a, std::uint16_t count) {
    int file = 0;
    std::int64_t key = -1, flags = 0;
    if (const Status c = file_arg(a, count, 1, &file)) return c;
    if (const Status c = integer_arg(a, count, 2, -1, &key)) return c;
    if (const Status c = integer_arg(a, count, 3, 0, &flags)) return c;
    const StrDesc value = text_arg(a, count, 0);
    const Status s = file_find(value, file, static_cast<int>(key), static_cast<int>(flags));
    return result(s);
}

Status f_filelocate(const ArgValue* a, std::uint16_t count) {
    int file = 0;
    if (const Status c = file_arg(a, count, 1, &file)) return c;
    const StrDesc verb = given(a, count, 0) ? text_arg(a, count, 0) : Lit("NXT");
    const int number = VerbNumber(verb);
    if (number == 0) {
        SetErrorDetail(st::SINTAXERROR, verb);
        return Raise(mod::DataFile, st::SINTAXERROR);
    }
    const std::uint16_t action = VerbAction(verb);
    Status s = 0;
    if (kVerbList.substr(static_cast<std::size_t>((number - 1) * 4), 3) == "DEL") {
        s = Delete(file, 0);
    } else if (action != act::NotRecordVerb) {
        s = Move(file, action);
    }
    return result(s);
}

Status f_filerel(const ArgValue* a, std::uint16_t count) {
    std::int64_t from = 0, to = 0, relation = 0, flags = 0;
    if (const Status c = integer_arg(a, count, 0, 0, &from)) return c;
    if (const Status c = integer_arg(a, count, 1, 0, &to)) return c;
    if (const Status c = integer_arg(a, count, 2, 0, &relation)) return c;
    if (const Status c = integer_arg(a, count, 3, 0, &flags)) return c;
    for (std::int64_t v : {from, to, relation, flags})
        if (v < -0x8000 || v > 0x7FFF) return Raise(mod::DataFile, st::BADINPUTDATA);
    flags |= 1;
    // The fifth argument arrives unevaluated; the operation evaluates it.
    const StrDesc text = count > 4 && a[4].kind == lang::ev::String ? a[4].value : Lit("");
    // The update behaviours: asked for with flags 4 under _UPSTAT bit value
    // 4, during a relational update (bit value 32), or by a fifth argument.
    if (((flags & 4) && lang::SysTestBits(lang::sys::UPSTAT, lang::upstat::RelFileUpdates)) ||
        lang::SysTestBits(lang::sys::UPSTAT, lang::upstat::RelupRunning) ||
        !text.empty())
        if (RelFileFn* hook = hook::RelFile.Get())
            return result(hook(static_cast<int>(from), static_cast<int>(to), static_cast<int>(relation),
                               static_cast<int>(flags), text));
    return result(FollowRelation(static_cast<int>(from), static_cast<int>(to), static_cast<int>(relation),
                                 static_cast<int>(flags)));
}

// FILESEL(text): an open-mode list or RESTORE; FILESEL(number): closes that
// stream; FILESEL(name; mode): opens a disk file and gives its stream.
Status f_filesel(const ArgValue* a, std::uint16_t count) {
    if (count >= 2) {
        std::int64_t mode = 1;
        if (const Status c = integer_arg(a, count, 1, 1, &mode)) return c;
        if (mode < 0 || mode > 0xFFFF) return Raise(mod::Streams, st::BADINPUTDATA);
        const std::uint16_t slot = StreamOpen(text_arg(a, count, 0), static_cast<std::uint16_t>(mode));
        if (StreamFailed(slot)) return slot;
        return result(slot);
    }
    if (given(a, count, 0) && a[0].kind == lang::ev::Number) {
        std::int64_t slot = 0;
        if (const Status c = integer_arg(a, count, 0, 0, &slot)) return c;
        if (slot < 0 || slot > 0xFFFF) return Raise(mod::Streams, st::BADFILENUMBER);
        return result(StreamClose(static_cast<std::uint16_t>(slot)));
    }
    return result(OpenFiles(text_arg(a, count, 0)));
}

Status f_key(const ArgValue* a, std::uint16_t count) {
    int file = 0;
    std::int64_t key = 0, parts = 0;
    if (const Status c = file_arg(a, count, 0, &file)) return c;
    if (const Status c = integer_arg(a, count, 1, 0, &key)) return c;
    if (const Status c = integer_arg(a, count, 2, 0, &parts)) return c;
    if (key < 0 || key > 0x7FFF || parts < 0 || parts > 0x7FFF) return Raise(mod::DataFile, st::DATAOUTBOUND);
    const StrDesc value = KeyValue(file, static_cast<int>(key), Half::Current, static_cast<int>(parts));
    if (const Status c = StrCheck(value)) return c;
    return lang::ev::String;  // the value is the newest allocation
}

Status f_ier(const ArgValue* a, std::uint16_t count) {
    int file = 0;
    if (const Status c = file_arg(a, count, 0, &file)) return c;
    return result(LastStatus(file));
}

// FN#FLEN of a file structure: its number of records; 163 for another name.
Status f_flen(const ArgValue* a, std::uint16_t count) {
    const StrDesc name = text_arg(a, count, 0);
    if (name.empty() || !((name.at(0) | 0x20) >= 'a' && (name.at(0) | 0x20) <= 'z')) return st::BADINPUTDATA;
    const std::uint16_t file = data::DictFileByName(name);
    if (file == 0) return st::BADINPUTDATA;
    std::int64_t rows = 0;
    {
        AreaGuard guard;
        rows = CountQuery(CountStatement(data::DictFileName(file), Lit("")));
    }
    lang::Num n = 0;
    if (const Status c = lang::NumFromInteger(rows, lang::Precision(), &n)) return c;
    return StrCheck(lang::NumPush(n)) ? st::OUTOFMEMORY : lang::ev::Number;
}

}  // namespace

Status RecordFunction(std::uint16_t number, const ArgValue* a, std::uint16_t count) {
    switch (number) {
        case fn::FileFind: return f_filefind(a, count);
        case fn::FileLocate: return f_filelocate(a, count);
        case fn::FileRel: return f_filerel(a, count);
        case fn::FileSel: return f_filesel(a, count);
        case fn::Key: return f_key(a, count);
        case fn::Ier: return f_ier(a, count);
        case fn::FLen: return f_flen(a, count);
        default: return st::FEATUREREMOVED;
    }
}

Status RecordFieldRead(StrDesc reference, char* type) {
    const StrDesc value = FieldGetRef(reference, type);
    return StrCheck(value);
}

Status RecordFieldWrite(StrDesc reference, StrDesc text) { return FieldSetRef(reference, text); }

void RecordFileDefined(std::uint16_t file) {
    ResetFileCtrl(file);
    // What the catalog said of an earlier file of this number is forgotten.
    ForgetFacts(file);
    // A buffer left from an earlier dictionary must not pass for this file's.
    if (StoreExists() && file >= 1 && StoreCount(kRecordList) >= file)
        (void)StoreSet(kRecordList, static_cast<std::uint16_t>(file - 1), Lit(""));
}

}  // namespace mq::db
