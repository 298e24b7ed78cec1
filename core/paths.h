// Paths: joining, splitting and resolving file names, folders, temporary names.
//
// Names from definition files and options may use `\` or `/`; every path this
// module builds uses `/`. File names on the application's side compare
// without case, so a name that does not exist as written is looked up
// case-insensitively, component by component (PathLocate), by every reader.
#pragma once

#include <cstdint>

#include "core/strdesc.h"

namespace mq::core {

// Names of this many characters or more are refused with 163.
inline constexpr std::uint16_t kPathLimit = 384;

// Parts for PathPart, combined by adding them.
namespace part {
inline constexpr int Drive = 1;
inline constexpr int Folder = 2;
inline constexpr int Name = 4;
inline constexpr int Extension = 8;
}  // namespace part

// Definition file types 1..14 (PPN, PAN, STP, DAT, DAT, PDC, PRX, KWA, PMT,
// PDF, TXT, PDI, HLP, CFG).
namespace ftype {
inline constexpr int Menu = 1;
inline constexpr int Screen = 2;
inline constexpr int Structure = 3;
inline constexpr int Data = 4;
inline constexpr int Dictionary = 5;
inline constexpr int PrintDoc = 6;
inline constexpr int Script = 7;
inline constexpr int Selector = 8;
inline constexpr int TextMenu = 9;
inline constexpr int Pdf = 10;
inline constexpr int Text = 11;
inline constexpr int PrintDef = 12;
inline constexpr int Help = 13;
inline constexpr int Config = 14;
}  // namespace ftype

// The stored list of definition file extensions, item i for type i.
[[nodiscard]] StrDesc FileTypeList();
// The extension of definition file type `index`; empty outside 1..14.
[[nodiscard]] StrDesc FileTypeExtension(int index);
// The local work file extension of `index` (0 none, 1 FD, 2 DIR, 3 NDX, 4 TMP,
// 5 TXT); adding 128 gives the lower-case form. Empty outside the list.
[[nodiscard]] StrDesc WorkExtension(int index);

// 0 for a usable name, 163 for one of kPathLimit characters or more or one
// holding a NUL byte, the descriptor's own code for an error descriptor.
// Records nothing.
[[nodiscard]] Status PathCheck(StrDesc name);

// A copy with every `\` turned into `/`.
[[nodiscard]] StrDesc PathSlashes(StrDesc path);

// folder + "/" + name (separators adapted), without the "/" when the folder
// is empty or ends with a separator or the name starts with one. 163 when
// the result reaches kPathLimit.
[[nodiscard]] StrDesc PathJoin(StrDesc folder, StrDesc name);

// True when the path has a folder part (a separator or a drive).
[[nodiscard]] bool PathHasFolder(StrDesc path);

// The parts of a path: drive (a letter and a colon at the start; Linux paths
// have none), folder (without its last separator; "/" for the root), name
// and extension. The name gets a "/" in front when the folder precedes it;
// the extension comes without its full stop unless other parts are asked
// for too. Separators in the result are `/`. On the area.
[[nodiscard]] StrDesc PathPart(StrDesc path, int parts);

// name + "." + the extension of definition file type `index`; 163 for an
// index outside 1..14 or a result that reaches kPathLimit.
[[nodiscard]] StrDesc PathWithType(StrDesc name, int index);

// Each leading "../" (or "..\") of `relative` removes the last folder of
// `base` (never the root or the drive); then the two are joined and every
// "/./" becomes "/". On the area; 163 when the result reaches kPathLimit.
[[nodiscard]] StrDesc PathResolve(StrDesc base, StrDesc relative);

// The existing file or folder a name refers to: the name as written (with
// separators adapted) when it exists, else the path whose components match
// it without case, the first in byte order when several do. Components that
// match nothing are kept as written, so the result also names where a new
// file goes. 163 for a name that is too long. On the area.
[[nodiscard]] StrDesc PathLocate(StrDesc name);

// True when PathLocate finds an existing file or folder.
[[nodiscard]] bool PathExists(StrDesc name);

// Creates the folder and every missing parent. 163 (recorded in Streams with
// the path as detail) for a path without a separator or too long; 131 when a
// folder cannot be created; 0 when it exists already.
[[nodiscard]] Status FolderCreate(StrDesc path);

// A new temporary file name in the current folder: a generated name without
// a full stop, then "." and the extension (when not empty). A file of that
// name that exists already is deleted. On the area.
[[nodiscard]] StrDesc TempName(StrDesc extension);
// The same in the folder named by the TEMP environment variable (TMPDIR,
// then /tmp, when TEMP is not set).
[[nodiscard]] StrDesc TempPath(StrDesc extension);

// The current folder (on the area), and changing it (164 when the folder
// does not exist, recorded in Streams with the path as detail).
[[nodiscard]] StrDesc CurrentFolder();
[[nodiscard]] Status ChangeFolder(StrDesc path);

// Records `code` in module Streams with `detail` when the register is empty
// and `silent` is false; returns the code. Shared by the file operations.
Status FileFail(Status code, StrDesc detail, bool silent = false);

}  // namespace mq::core
