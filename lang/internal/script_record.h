// The compiled script record shared by the script compiler and interpreter.
//
// One block of owner EXEC_COMPILER holds a header and, at the offsets it
// gives, the statement table, the offset of each statement text, the line
// of the file each statement stands on, the entry table, the comma list of
// entry names, the NUL-separated texts and the name of the script's file.
#pragma once

#include <cstdint>

#include "core/strdesc.h"

namespace mq::lang::script {

struct Statement {
    std::uint16_t code;    // operation code (op::)
    std::uint16_t target;  // 0-based statement index, for jumps and blocks
};

struct Header {
    std::uint32_t statements;     // count of Statement records
    std::uint32_t entries;        // count of entry points
    std::uint32_t stmt_offset;    // Statement[statements]
    std::uint32_t text_offset;    // std::uint32_t[statements + 1] into the texts
    std::uint32_t entry_offset;   // std::uint16_t[entries]: first statement of each
    std::uint32_t names_offset;   // comma list of entry names
    std::uint32_t names_length;
    std::uint32_t texts_offset;   // statement texts, each followed by NUL
    std::uint32_t texts_length;
    std::uint32_t lines_offset;   // std::uint32_t[statements]: line in the file, from 1
    std::uint32_t file_offset;    // the file's name as it was compiled
    std::uint32_t file_length;
    std::uint32_t serial;         // unique among the scripts compiled by this process
};

// The element of record table 10: the block of one compiled script.
struct Slot {
    char* block;
};

inline const Header& HeaderOf(const char* block) { return *reinterpret_cast<const Header*>(block); }

inline const Statement* StatementsOf(const char* block) {
    return reinterpret_cast<const Statement*>(block + HeaderOf(block).stmt_offset);
}

// The text of statement i (for code 0 the whole line, else the operand).
inline core::StrDesc TextOf(const char* block, std::uint32_t i) {
    const Header& h = HeaderOf(block);
    const auto* offsets = reinterpret_cast<const std::uint32_t*>(block + h.text_offset);
    const std::uint32_t b = offsets[i];
    const std::uint32_t e = offsets[i + 1] - 1;  // without the NUL
    return core::StrMake(block + h.texts_offset + b, static_cast<std::uint16_t>(e - b));
}

// The line of the file statement i stands on (comments and labels
// counted), from 1.
inline std::uint32_t LineOf(const char* block, std::uint32_t i) {
    return reinterpret_cast<const std::uint32_t*>(block + HeaderOf(block).lines_offset)[i];
}

// The name of the script's file (or the name given to a script compiled
// from memory).
inline core::StrDesc FileOf(const char* block) {
    const Header& h = HeaderOf(block);
    return core::StrMake(block + h.file_offset, static_cast<std::uint16_t>(h.file_length));
}

// The block of compiled script `index`, or null.
char* BlockAt(std::uint16_t index);

// The compiled expressions of a script's statements, made as the statements
// first run and kept by the script's serial number (a block address may be
// reused by a later script). ProgramsOf(h) gives the script's table, made
// empty on first use; DropPrograms forgets it when the script is freed.
class Programs;
[[nodiscard]] Programs& ProgramsOf(const Header& h);
void DropPrograms(std::uint32_t serial);

}  // namespace mq::lang::script
