// Sort areas: ordered lists of fixed-width items that scripts hold as a
// 24-byte handle, and the sorting of delimited lists built on them (SORT$).
#pragma once

#include <cstdint>

#include "core/strdesc.h"

namespace mq::lang {

using core::Status;
using core::StrDesc;

struct ArgValue;

// Handle layout (24 bytes): block pointer (8), capacity in bytes (4), key
// width, item width, item count, current position (2 each), flags (1),
// status of the last operation (1), 2 unused. Flags value 1: unique keys;
// 2: descending order. A handle is checked against the block table before
// use, so a forged or stale handle is refused (147), never followed.
inline constexpr std::uint16_t kSortHandleSize = 24;

// SORT$ with its evaluated arguments: NEW, ADD, MOVE, GET, KILL or a list
// to sort. Pushes the value like a built-in (0 number, 1 string). A refused
// duplicate leaves the handle unchanged as the value and sets _IER to 5.
[[nodiscard]] Status SortFunction(const ArgValue* args, std::uint16_t count);

// Frees the areas made by NEW and never killed: they end with the program
// (exit sequence) or the language's reset.
void SortAreasFree();

}  // namespace mq::lang
