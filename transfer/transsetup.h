// Starting transactions: the transaction command of the menus with its
// set-up dialogs, the saved configurations of the predefined-transactions
// file, and the selector that runs them.
//
// The predefined-transactions file is the application's prefix followed
// by "trans.ppn" in the default folder: a file of classed lines (a section
// number in two columns, a blank, a NAME=value entry). Section 0 holds
// FD$, the quoted list of the configurations' names; section n holds
// configuration n: TRANSPARMSMODE%, TARGET$, OPEN$ and one entry for each
// key that is not empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/strdesc.h"

namespace mq::transfer {

using core::Status;
using core::StrDesc;

// The file name after the application prefix.
inline constexpr std::string_view kPredefinedFile = "trans.ppn";
// Configurations one file holds (two-digit sections 1..99).
inline constexpr int kMaxConfigurations = 99;

// The path of the predefined-transactions file. On the area.
[[nodiscard]] StrDesc PredefinedPath();

// The saved names, in section order; empty when the file does not exist.
[[nodiscard]] Status PredefinedNames(std::vector<std::string>* names);

// Saves the keys in list 10 and `mode` as configuration `name`: 165 (File
// Exist) when the name is already used, is empty or holds a comma; 163 for
// a value that cannot be written (it holds both quote characters); 159
// when the file holds kMaxConfigurations already; the file layer's codes.
// Nothing is changed on failure.
[[nodiscard]] Status SaveConfiguration(StrDesc name, std::uint16_t mode, StrDesc target);

// Runs configuration `name` (empty: chosen with the selector, message
// 0098). Its open-mode list is applied (and restored afterwards), its
// section is the parameter set the run reads its keys from, and its mode
// and target are the run's. No file or no configuration: message 0007
// and 127; a configuration without a mode word: 163 naming
// TRANSPARMSMODE%; no choice: 122.
[[nodiscard]] Status PredefinedRun(StrDesc name);

// The transaction command "mode,file,bounds,,,update expression" (the
// argument of the FileTrans verb): mode 0 runs the selector; any other mode
// empties list 10, sets up the keys (asking for what the command does not
// give unless BATCHMODE), offers to save the configuration, and runs.
[[nodiscard]] Status TransCommandRun(StrDesc command);

}  // namespace mq::transfer
