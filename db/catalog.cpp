// The dictionary built from the database catalog after a connection.
#include "db/catalog.h"

#include "core/strarea.h"
#include "data/dictionary.h"
#include "data/dictload.h"
#include "db/connection.h"
#include "lang/variables.h"

namespace mq::db {
namespace {

using namespace mq::core;

struct Context {
    int slot = -1;  // the slot holding the last catalog result
};

StrDesc value(const void* source, int row, StrDesc column) {
    const auto slot = static_cast<std::uint16_t>(*static_cast<const int*>(source));
    const int number = ColumnNumber(column, slot);
    return number < 0 ? Lit("") : Value(row, number, slot);
}

// Runs one catalog statement into a fresh slot and describes its rows.
Status query(void* context, StrDesc sql, data::CatalogResult* result) {
    auto* ctx = static_cast<Context*>(context);
    if (ctx->slot >= 0) Clear(static_cast<std::uint16_t>(ctx->slot));
    result->rows = 0;
    result->source = &ctx->slot;
    result->value = value;
    std::uint32_t rows = 0;
    const Status status = Execute(sql, kAnySlot, &rows);
    if (status == 2) return 0;
    if (status) return status;
    ctx->slot = lang::SysGet(lang::sys::SQLSTK);
    result->rows = static_cast<int>(rows);
    return 0;
}

}  // namespace

Status BuildDictionaryFromCatalog(int flags) {
    if (data::DictFileCount() > 0) return 0;
    const int saved = lang::SysGet(lang::sys::SQLSTK);
    Context ctx;
    const Status status = data::DictBuildFromCatalog(query, &ctx, (flags & 2) == 0, LogNotice);
    if (ctx.slot >= 0 && ctx.slot != saved) Clear(static_cast<std::uint16_t>(ctx.slot));
    lang::SysSet(lang::sys::SQLSTK, saved);
    return status;
}

}  // namespace mq::db
