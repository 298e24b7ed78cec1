// Connecting from parameters, and the start-up connection loop.
#include "db/connect_params.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/lists.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/strarea.h"
#include "core/streams.h"
#include "core/strops.h"
#include "core/strstore.h"
#include "db/connection.h"
#include "db/services.h"
#include "lang/numbers.h"

namespace mq::db {
namespace {

using namespace mq::core;


// Item n without its quotes and the blanks around it (a dialog gives an
// empty answer as a quoted blank).
StrDesc item(StrDesc list, int n) { return StrTrim(StrUnquote(StrTrim(ListItem(list, ',', n)))); }

// A remembered value as the default of a dialog field, which is read as an
// expression: a quoted literal, so that a host such as db-server or a
// password holding operators, commas or colons comes back as written. A
// value that cannot be quoted (it holds both quote characters) is left out,
// and so is an empty one.
StrDesc default_literal(StrDesc value) {
    if (value.length == 0) return Lit("");
    const StrDesc q = StrQuote(value, '\'');
    return q.ok() ? q : Lit("");
}

// The remember item: a non-zero number (the dialog's Y answer is stored as 1).
bool remember(StrDesc text) {
    const StrDesc r = item(text, 5);
    return r.length > 0 && (StrToInt(r) != 0 || StrIsYes(r));
}

// Writes the typed parameters to the remembered file, readable by its owner
// only: the line holds the password.
Status write_remembered(StrDesc text, int flags) {
    AreaGuard guard;
    const StrDesc name = RememberedFile(flags);
    // Readable by its owner only from the moment it exists, before the
    // password goes in; an older file loses any wider rights first.
    const int fd = ::open(StrToZ(name), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return FileFail(st::DISKOPENERROR, name);
    bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    for (std::uint16_t done = 0; written && done < text.length;) {
        const ssize_t n = ::write(fd, text.data + done, text.length - done);
        if (n <= 0) written = false;
        else done = static_cast<std::uint16_t>(done + n);
    }
    if (::close(fd) != 0) written = false;
    return written ? st::OK : FileFail(st::DISKWRITERROR, name);
}

// The connection values as stored in environment value 11 (or 12).
Status store_connection_values(StrDesc values) {
    const std::uint16_t slot = EnvValue(env::Connection).length ? env::Connection2 : env::Connection;
    return SetEnvValue(slot, values);
}

// The values a successful connection used, for store_connection_values.
StrDesc joined(StrDesc h, StrDesc d, StrDesc u, StrDesc p) {
    StrDesc text = StrConcat(StrConcat(h, Lit(",")), StrConcat(d, Lit(",")));
    return StrConcat(text, StrConcat(StrConcat(u, Lit(",")), p));
}

// The parameters file cannot be read: 162 in SQLCONNECT, the detail saying
// where the file was looked for and what it holds, so a first start in an
// empty folder tells the operator what to write.
Status params_file_missing(StrDesc name) {
    AreaGuard guard;
    const StrDesc where = PathHasFolder(name) ? name : PathJoin(CurrentFolder(), name);
    const StrDesc detail =
        StrFormat(kNone,
                  Lit("the connection parameters file %s was not found (looked for as %s). It holds one "
                      "line each for sqlhost=, database=, user= and passw=; an empty value takes libpq's "
                      "PGHOST, PGDATABASE, PGUSER or PGPASSWORD"),
                  {name, where});
    (void)RaiseStatus(2, mod::SQLCONNECT, st::SQLERROR, 0);
    SetErrorDetail(st::SQLERROR, StrCheck(detail) ? name : detail);
    return st::SQLERROR;
}

// Connects from a text; `used` receives the values as a comma list.
Status connect_from(StrDesc text, int flags, StrDesc& used) {
    if (ListCount(text, ',') >= 4) {
        if (remember(text)) {
            if (const Status s = write_remembered(text, flags)) return s;
        }
        used = text;
        return Connect(item(text, 1), item(text, 2), item(text, 3), item(text, 4), flags);
    }
    // Start-up options first, then the parameters file.
    const StrDesc line = EnvValue(env::CommandLine);
    StrDesc source = line;
    if (!ParamFind(line, Lit("sqlhost")).found && !ParamFind(line, Lit("SQLHOST")).found) {
        const StrDesc name = text.length ? text : Lit(kDefaultParamsFile);
        source = FileReadJoined(name, Lit(":"));
        if (!source.data) return params_file_missing(name);
    }
    auto key = [&](const char* lower) {
        const StrDesc k = StrFromZ(lower);
        return ParamFind(source, k).found ? ParamValue(source, k, 1) : ParamValue(source, StrCase(k, true), 1);
    };
    const StrDesc h = key("sqlhost"), d = key("database"), u = key("user"), p = key("passw");
    used = joined(h, d, u, p);
    return Connect(h, d, u, p, flags);
}

}  // namespace

StrDesc RememberedFile(int flags) {
    const int n = (flags >> 2) & 3;
    return StrFromZ(kRememberedFiles[n < 3 ? n : 0]);
}

Status ConnectWithParams(StrDesc text, int flags) {
    if (const Status c = StrCheck(text)) return c;
    AreaGuard guard;
    StrDesc used;
    return connect_from(text, flags, used);
}


Status ConnectionDialog(StrDesc text, int flags, StrDesc title) {
    if (const Status c = StrCheck(text)) return c;
    AreaGuard guard;
    StrDesc used = Lit("");
    Status status = st::SQLERROR;
    if (text.length) status = connect_from(text, flags, used);
    const ConnectionPrompt prompt = InstalledServices().connection_prompt;
    while (status == st::SQLERROR && prompt) {
        AreaGuard round;
        StrDesc remembered = FileRead(RememberedFile(flags), 0, kLine, true);
        if (!remembered.data) remembered = Lit("'localhost'");
        remembered = StrTrim(remembered, 2, Lit("\r\n"));
        const StrDesc fields =
            StrFormat(kNone, Msg(91), {default_literal(item(remembered, 1)), default_literal(item(remembered, 2)),
                                       default_literal(item(remembered, 3)), default_literal(item(remembered, 4))});
        StrDesc answers;
        if (const Status s = prompt(title, fields, answers)) return s;
        ClearLastError();
        status = connect_from(answers, flags, used);
        if (status == 0) status = store_connection_values(used);
        if (status != st::SQLERROR) return status;
    }
    if (status == 0) status = store_connection_values(used);
    return status;
}

}  // namespace mq::db
