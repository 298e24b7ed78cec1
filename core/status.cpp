// The last-error register, the error detail and error texts.
#include "core/status.h"

#include "core/messages.h"
#include "core/strarea.h"
#include "core/strops.h"
#include "core/strstore.h"

namespace mq::core {
namespace {

// The register packs the module number in the high 16 bits and the code in the low 16, so module
// 17 with code 164 is stored as 0x1100A4; 0 means empty.
StatusWord g_last = 0;

constexpr std::uint16_t kDetailCut = 1024;

}  // namespace

// Condition 1 fills only an empty register with an error code, so the first failure of a chain
// survives later ones; condition 2 overwrites unconditionally.
std::uint32_t RaiseStatus(int condition, std::uint16_t module, Status code, std::uint32_t result) {
    if (condition == 0) return 0;
    if (condition == 2 || (g_last == 0 && code >= 128))
        g_last = (StatusWord{module} << 16) | code;
    return result;
}

StatusWord LastStatus() { return g_last; }

void ClearLastError() {
    (void)RaiseStatus(2, 0, 0, 0);
    (void)StoreSet(lists::Messages, msgitem::Detail, Lit(""));
}

Status SetErrorDetail(Status code, StrDesc text, bool append) {
    // An error descriptor as text leaves the stored detail untouched.
    if (StrCheck(text)) return code;
    AreaGuard guard;
    StrDesc current = StoreGet(lists::Messages, msgitem::Detail);
    if (append && current.length) {
        // Cut an overlong detail back at carriage returns before appending.
        while (current.length > kDetailCut) {
            const std::uint16_t cr = StrFindLastChar(current, '\r');
            if (cr == kNone) {
                current = StrSub(current, 0, kDetailCut);
                break;
            }
            current = StrSub(current, 0, cr);
        }
        text = StrJoin(current, Lit("\r\n"), text);
        if (StrCheck(text)) return code;
    }
    (void)StoreSet(lists::Messages, msgitem::Detail, text);
    return code;
}

StrDesc ErrorDetail() { return StoreGet(lists::Messages, msgitem::Detail); }

StrDesc ErrorName(Status code) {
    if (code == st::GENERIC) {
        // 65535 resolves to the code held in the register's low half.
        code = static_cast<Status>(g_last & 0xFFFF);
        if (code == 0 || code == st::GENERIC) return Lit("Undefined");
    }
    if (code == 0) return Msg(5);
    // Codes 1 to 120 share one message text; 121 takes its text from the detail.
    if (code <= 120) return Msg(8);
    if (code == st::UNNAMED) {
        const StrDesc detail = ErrorDetail();
        return detail.length ? detail : Lit("Undefined");
    }
    if (code == st::BAD_USER_DATA) {
        const StrDesc detail = ErrorDetail();
        if (detail.length) return detail;
    }
    // The table index is code - 122, so 164 picks entry 42.
    if (code >= 122 && code <= 185) return Lit(kCodeNames[static_cast<std::size_t>(code - 122)]);
    return Lit("Undefined");
}

StrDesc ErrorText(Status code) {
    AreaGuard guard;
    StrDesc text = ErrorName(code);
    if (code < 128) {
        // A warning that ended a run (122-127) shows where it happened too.
        const StrDesc detail = ErrorDetail();
        if (IsFailure(code) && detail.length && !StrEquals(detail, text))
            text = StrConcat(StrConcat(text, Lit(": ")), detail);
        return guard.Keep(text);
    }
    text = StrConcat(Msg(9), text);
    // A module outside 1..22, such as 0 after a clear, adds no parentheses.
    const std::uint16_t module = static_cast<std::uint16_t>(g_last >> 16);
    if (module >= 1 && module <= kModuleNames.size())
        text = StrConcat(text, StrWrap(Lit(kModuleNames[module - 1u]), '('));
    const StrDesc detail = ErrorDetail();
    if (detail.length) text = StrConcat(StrConcat(text, Lit(": ")), detail);
    return guard.Keep(text);
}

void ShowError(Status code) {
    {
        AreaGuard guard;
        const StrDesc text = ErrorText(code);
        (void)ShowMessage(StrCheck(text) ? ErrorName(code) : text, Msg(code < 128 ? 8 : 9),
                          code < 128 ? box::Warning : box::Stop);
    }
    (void)StoreSet(lists::Messages, msgitem::Detail, Lit(""));
}

}  // namespace mq::core
