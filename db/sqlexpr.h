// Application expressions as SQL conditions and SET lists.
//
// Selections and assignments written in the expression language (NAME{} ==
// 'AB*' && QTY{} > 0) become WHERE conditions and SET lists: field
// references become columns, values are evaluated and written as literals,
// and the parts that have no SQL form are left out.
#pragma once

#include "core/strdesc.h"

namespace mq::db {

using core::StrDesc;

// The WHERE condition of an expression (the text unchanged when _AUXSTAT
// bit value 256 is set). Field references at the start of a comparison
// become quoted columns; the operand after a comparison or & | @ is
// evaluated: text as a literal (with == a "*" makes an ILIKE pattern, and
// == '' also matches NULL), numbers bare (== 0 also matches NULL); a numeric field compared
// with < or <= also matches NULL. A comparison with a part that has no SQL
// form is left out whole, up to the next && || @@. An evaluation error is
// the result, with the expression as its detail. On the area.
[[nodiscard]] StrDesc ExpressionToCondition(StrDesc expression);
// The same, telling in `whole` whether the condition says all the
// expression says: false when a part was left out or a value refers to a
// field (values are evaluated once, on the current record). A caller that
// must not widen or narrow a selection checks it.
[[nodiscard]] StrDesc ExpressionToCondition(StrDesc expression, bool* whole);

// The SET text of an assignment list: each ";"-separated item translated
// as above, joined with ",".
[[nodiscard]] StrDesc AssignmentList(StrDesc items);
// The same, with `whole` false when an item was left out in part or whole.
[[nodiscard]] StrDesc AssignmentList(StrDesc items, bool* whole);

}  // namespace mq::db
