// Creating and freeing the runtime core.
//
// CoreInit builds, in order, the block table, the string area, the string
// store and the record tables. CoreShutdown frees the tables, then checks
// that only the area's and the store's blocks remain (the store's the
// highest), frees those and reports blocks that were never freed.
#pragma once

#include <cstdint>

#include "core/strdesc.h"

namespace mq::core {

// 0, or 124 when the core already exists, 145 when memory cannot be had.
[[nodiscard]] Status CoreInit(std::uint16_t area_units = 512);

// The exit sequence of the core. Blocks that the tables point to (array
// data) must be freed by their owners first. Returns 0, or 178 (Memory Leaks) when a
// block allocated after start-up was never freed; `leak_owner` then holds
// that block's owner tag. Everything is freed in both cases.
Status CoreShutdown(std::uint16_t* leak_owner = nullptr);

[[nodiscard]] bool CoreExists();

// The leak CoreShutdown would find, without freeing anything: mod::Streams
// when a file slot is still open, else the owner of a block in use beyond
// the core's own (string area, string store, record tables), else 0. The
// exit sequence asks before the core goes, while messages and the log can
// still be written.
[[nodiscard]] std::uint16_t CoreLeakOwner();

// Puts the core back as a fresh process has it: closes the files left open,
// frees every block without the leak check, empties the hook table, the
// last-error register and the loaded language. Part of the runtime reset
// (shell/wiring.h), which resets the upper layers first.
void CoreReset();

}  // namespace mq::core
