// Bits of the system flag variables, named once for every layer.
//
// _AUXSTAT, _UPSTAT, _SCRSTAT, _COMPAT, _SYSCOMPAT and _TRACE are words of
// switches that one layer sets and others read (sys:: in variables.h gives
// their numbers). Each bit is named here by its value; code tests and sets
// them by these names only, so two layers cannot mean different things by
// one bit.
#pragma once

#include <cstdint>

namespace mq::lang {

// _AUXSTAT: switches of the application and state of the connection.
namespace auxstat {
inline constexpr std::uint16_t KeepAccums = 1;          // reports keep the accumulators between repetitions
inline constexpr std::uint16_t KeepFileNames = 8;       // file names stored as written, not upper-cased
inline constexpr std::uint16_t CheckBoxes = 16;         // logical fields shown as check boxes
inline constexpr std::uint16_t ExitWithoutAsking = 32;  // closing the main window asks nothing
inline constexpr std::uint16_t EmptyDateStays = 64;     // an empty date stays empty, not today
inline constexpr std::uint16_t NoWildcards = 128;       // == compares strings without * patterns
inline constexpr std::uint16_t SqlConditions = 256;     // conditions are SQL as written, not translated
inline constexpr std::uint16_t WorkFolders = 1024;      // start-up chose the folders host/database/datas
inline constexpr std::uint16_t Connected = 2048;        // a database connection has been opened
inline constexpr std::uint16_t InTransaction = 4096;    // a transaction begun by the connection is open
}  // namespace auxstat

// _UPSTAT: relational updates and transactions.
namespace upstat {
inline constexpr std::uint16_t Triggers = 1;           // relational-update triggers enabled
inline constexpr std::uint16_t RelFileUpdates = 4;     // FILEREL flags 4 go to the relational file hook
inline constexpr std::uint16_t TransferRunning = 16;   // a bulk transaction is running
inline constexpr std::uint16_t RelupRunning = 32;      // a relational update is running
inline constexpr std::uint16_t NoDuplicateCheck = 64;  // inserts skip the duplicate-key check
}  // namespace upstat

// _SCRSTAT: state of the screens.
namespace scrstat {
inline constexpr std::uint16_t MainWindow = 2;     // the main window serves the start menu
inline constexpr std::uint16_t BindByName = 4;     // screens bind fields to their file's fields by name
inline constexpr std::uint16_t CascadeFirst = 8;   // a RUN action without main window: cascade the first window
inline constexpr std::uint16_t LinesWrapped = 16;  // Tab wrapped around inside a lines block
inline constexpr std::uint16_t LinesEntered = 32;  // the document's lines were entered
inline constexpr std::uint16_t Browsing = 64;      // paging through records from a field
}  // namespace scrstat

// _COMPAT: compatibility with older applications.
namespace compat {
inline constexpr std::uint16_t DirAsNdx = 2;         // file path kind 3 (DIR) becomes kind 4 (NDX)
inline constexpr std::uint16_t LegacyDates = 4;      // six-character F dates in the old encoding
inline constexpr std::uint16_t ShortNames = 8;       // file names cut to 8 characters
inline constexpr std::uint16_t PpnMenu = 16;         // a PPN menu is being read
inline constexpr std::uint16_t DecimalsInWidth = 64; // a number's input length counts integer digits
inline constexpr std::uint16_t NoSubclass = 512;     // controls are not subclassed
inline constexpr std::uint16_t KeepTypeV = 1024;     // a screen field of type V keeps its letter
}  // namespace compat

// _SYSCOMPAT: compatibility with the database server.
namespace syscompat {
inline constexpr std::uint16_t PlainOrder = 1;  // ORDER BY without the NULLS clause
}  // namespace syscompat

// _TRACE: what is traced and logged. The low byte selects log levels.
namespace trace {
inline constexpr std::uint16_t Always = 1;      // level 1, set by the start-up
inline constexpr std::uint16_t Scripts = 8;     // script statements go to PrcLog.txt
inline constexpr std::uint16_t LogRestart = 16; // with Switch: restart the log and stop
inline constexpr std::uint16_t Switch = 256;    // the trace switch at start-up
inline constexpr std::uint16_t kLevels = 0xFF;
}  // namespace trace

}  // namespace mq::lang
