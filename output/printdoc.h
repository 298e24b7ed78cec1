// Print documents: loading a document file into list 8 with its load
// directives, and reading its lines into rows, columns, kinds, sections,
// expressions and options.
//
// A line is a row in columns 1-2 (blanks or 0: row 0), a column in columns
// 3-5, then the template. A field line (0x17), relative line (0x18) or
// detail line (0x19) has its marker after the template and the comma list
// of its expressions after the marker; a doubled marker also makes it a
// page-end line. Options follow the expressions after " /". A line without
// a marker is fixed text printed as it stands. In a row-0 line the text
// before a TAB is a condition: the line prints only when it is not 0.
//
// While a document is loaded, a line whose column 6 holds ":INCLUDE file"
// is replaced by the lines of that file (the name is an expression), and
// ":DYNAMIC_LINE expr" by one row-0 line per line of the expression's value.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/strdesc.h"
#include "core/strstore.h"
#include "output/pictures.h"

namespace mq::output {

inline constexpr char kFieldMarker = 0x17;
inline constexpr char kRelativeMarker = 0x18;
inline constexpr char kDetailMarker = 0x19;
inline constexpr char kSectionSeparator = '|';
inline constexpr char kConditionSeparator = '\t';
inline constexpr std::string_view kOptionSeparator = " /";
// Where the row, the column and the template start.
inline constexpr std::size_t kRowWidth = 2;
inline constexpr std::size_t kColumnWidth = 3;
inline constexpr std::size_t kTemplateStart = kRowWidth + kColumnWidth;

inline constexpr std::string_view kIncludeDirective = ":INCLUDE";
inline constexpr std::string_view kDynamicDirective = ":DYNAMIC_LINE";
// The prefix of the lines a dynamic line adds: row 0, column 1.
inline constexpr std::string_view kDynamicPrefix = "    1";
// Files included inside included files, at most this deep.
inline constexpr int kMaxIncludeDepth = 8;
inline constexpr std::string_view kDocumentExtension = "PDC";
// The lines of the document being run.
inline constexpr std::uint16_t kDocumentList = core::lists::PrintDoc;

// The options a line may carry, as its option part names them.
namespace lineopt {
inline constexpr std::string_view AtEnd = "ATEND$";
inline constexpr std::string_view BreakEnd = "BRKEND$";
inline constexpr std::string_view Break = "BREAK$";
inline constexpr std::string_view Cond = "COND$";
inline constexpr std::string_view MaxLine = "MAXLINE%";
inline constexpr std::string_view LineStep = "LINESTEP%";
inline constexpr std::string_view TotalBase = "TOTALBASE%";
inline constexpr std::string_view Continue = "CONTINUE%";
inline constexpr std::string_view ExtraStep = "EXTRASTEP%";
inline constexpr std::string_view Title = "TITLE$";
inline constexpr std::string_view Width = "WD";
}  // namespace lineopt
// The line options, in the order of their parameter numbers (71-81).
inline constexpr auto kLineOptions = std::to_array<std::string_view>(
    {lineopt::AtEnd, lineopt::BreakEnd, lineopt::Break, lineopt::Cond, lineopt::MaxLine, lineopt::LineStep,
     lineopt::TotalBase, lineopt::Continue, lineopt::ExtraStep, lineopt::Title, lineopt::Width});
static_assert(kLineOptions.size() == 11);

enum class LineKind : std::uint8_t { Fixed, Field, Relative, Detail };

struct DocLine {
    int row = 0;     // 0: no row of its own
    int column = 1;  // 1 for a column of 0 or blanks
    LineKind kind = LineKind::Fixed;
    bool page_end = false;
    std::string condition;  // row 0: the expression before a TAB
    std::string text;       // fixed lines: the text; others: the template
    std::vector<Picture> sections;
    std::vector<std::string> expressions;  // trimmed; an empty one is allowed
    std::string options;                   // the text after " /"
};

// Reads one document line (without its line end).
[[nodiscard]] DocLine DocLineParse(std::string_view line);

// Splits a template at "|" into its sections (a template without "|" is
// one section; an empty template has none).
[[nodiscard]] std::vector<std::string_view> TemplateSections(std::string_view text);

// Splits an expression list at the commas outside quotes and parentheses;
// each item trimmed. A blank list has no items.
[[nodiscard]] std::vector<std::string> ExpressionItems(std::string_view list);

// The value of a line option (unquoted), empty when absent.
[[nodiscard]] std::string DocOption(const DocLine& line, std::string_view name);
// CONTINUE%: "n:m" (quoted or not); false when absent or not two numbers.
[[nodiscard]] bool DocContinue(const DocLine& line, int& below_row, int& back);

// Reads a document file's text: the name (placeholders expanded) as given,
// found without case, else in the default folder; the same with ".PDC"
// appended when the name has no extension. 164 (recorded in Devices with
// the name) when no such file exists or it cannot be read.
using DocReadFn = Status (*)(StrDesc name, std::string& text);
[[nodiscard]] Status DocReadFile(StrDesc name, std::string& text);

// Loads a document's lines onto list 8 in order, with the load directives
// carried out; `reader` reads the document and its included files. On any
// failure list 8 is left as it was before the call: 164 for a file that
// cannot be read, 129 (with the file's name) for includes nested deeper
// than kMaxIncludeDepth, the error of a directive's expression, or the
// store's error when the lines do not fit.
[[nodiscard]] Status DocLoad(StrDesc name, DocReadFn reader = DocReadFile);
// The same for a text already read.
[[nodiscard]] Status DocLoadText(std::string_view text, DocReadFn reader = DocReadFile);

// The lines of list 8, read.
[[nodiscard]] std::vector<DocLine> DocLines();

}  // namespace mq::output
