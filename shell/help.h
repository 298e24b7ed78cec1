// The about box, help files and help topics.
//
// A help file is a text file of classed lines (kind 1: a two-digit topic
// number, a blank, the text): the lines of topic n, in file order, are the
// topic, the first being its title. Help files are looked up in the default
// and help folders, under their own name and then their language name.
#pragma once

#include <string>
#include <string_view>

#include "core/strdesc.h"

namespace mq::shell {

using core::Status;
using core::StrDesc;

// The line kind of help files.
inline constexpr int kHelpLineKind = 1;

// _PRECIS written as text: what start-up and the Help verb pass to ShowAbout.
// On the area.
[[nodiscard]] StrDesc AboutPrecisionText();

// The about box: message 0076 formatted with the year, the application
// description, the version, four values in parentheses (the platform, the
// language code, `text` and 1700), the program's path, the default folder
// and the data folder; a kind 0 box captioned with message 0075.
void ShowAbout(StrDesc text);

// The path of help file `name` (the prefix followed by HELP.HLP when
// empty): the name in the default folder (environment value 5), then in the
// help folder (value 7), then its language name (LocalizedName) in the same
// two folders. A relative result is made absolute with the current folder.
// Empty when not found. On the area.
[[nodiscard]] StrDesc HelpPath(StrDesc name);

// The lines of `topic` (1..99) of help file `name`: the title and the rest
// joined with CR LF. 0 when found; 164 (recorded with the file name and the
// topic as detail) when the file or the topic is absent; 146 when the text
// exceeds 65,535 bytes. Both results on the area.
[[nodiscard]] Status HelpTopicText(StrDesc name, int topic, StrDesc* title, StrDesc* text);

// Shows a topic in a kind 0 box with the title as caption. 0, or the status
// of HelpTopicText, which the caller shows.
[[nodiscard]] Status HelpTopic(StrDesc name, int topic);

// A text as one URL path segment: its UTF-8 bytes, every byte other than
// letters, digits and - . _ ~ written %XX ("Stock Control" becomes
// "Stock%20Control").
[[nodiscard]] std::string UrlEscape(std::string_view text);

// Opens the help index page in the browser (viewer 2, the path quoted): the
// help file prefix + "index.html", then "index.html", then "index.html" in
// the current and the documents folder. Without one, message 0072 and the
// name are shown in a kind 0 box captioned with message 0071 and 0 is
// returned; otherwise the status of starting the browser.
[[nodiscard]] Status HelpIndex(StrDesc prefix);

// The Help verb of menus: with an argument (the generated menu's Help About)
// the about box; otherwise, when an online help address is configured
// (HELPURL, see programs.h) and the application name has a part after its
// colon, that address followed by the part, escaped, in the browser;
// otherwise the help index of the application prefix. 0, or the status of starting the
// browser.
[[nodiscard]] Status HelpVerb(StrDesc argument);

}  // namespace mq::shell
