// Pictures of print-document sections, and the accumulators.
#include "output/pictures.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/status.h"
#include "core/strarea.h"
#include "data/formats.h"
#include "data/locale.h"
#include "lang/variables.h"

namespace mq::output {
namespace {

using core::AreaGuard;
using core::Lit;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimals of a numeric picture: _DX, or _PRECIS when _DX is 0.
int default_decimals() {
    const int dx = lang::SysGet(lang::sys::DX);
    return std::clamp(dx > 0 ? dx : lang::Precision(), 0, lang::kMaxPrecision);
}

// The mask of a numeric picture of `width` characters: the decimals after a
// point at the right, the integer positions before it grouped by three.
std::string numeric_mask(std::size_t width, int decimals) {
    std::string mask;
    const std::size_t tail = decimals > 0 ? static_cast<std::size_t>(decimals) + 1 : 0;
    if (tail >= width) {
        // Too narrow for its decimals: a plain number of the width.
        return std::string(width, '#');
    }
    std::size_t integer = width - tail;
    for (std::size_t i = 0; i < integer; ++i) {
        // From the right: every fourth position is a grouping mark.
        const std::size_t from_right = integer - i;
        // (never first: text before the first digit position is copied as it is)
        mask += (from_right % 4 == 0 && i > 0) ? ',' : '#';
    }
    if (tail) {
        mask += '.';
        mask.append(static_cast<std::size_t>(decimals), '#');
    }
    return mask;
}

void append_fitted(std::string& out, std::string_view text, std::size_t width, bool right) {
    const std::size_t n = std::min(text.size(), width);
    if (right) out.append(width - n, ' ');
    out.append(text.substr(0, n));
    if (!right) out.append(width - n, ' ');
}

// True for a text a numeric mask can lay out as a number.
bool numeric_text(std::string_view t) {
    return t.find_first_not_of(data::kMaskNumberChars) == std::string_view::npos &&
           t.find_first_of("0123456789") != std::string_view::npos;
}

// The text of a number at the current precision ("0" for zero).
std::string_view number_text(Num n) {
    const StrDesc t = lang::NumToText(n, lang::Precision());
    if (!t.ok() || t.empty()) return "0";
    return t.view();
}

// Appends a mask laid with a value, or asterisks when the value does not fit.
void append_mask(std::string& out, std::string_view mask, StrDesc laid) {
    if (!laid.ok()) {
        out.append(mask.size(), '*');
        return;
    }
    append_fitted(out, laid.view(), mask.size(), false);
}

}  // namespace

Picture PictureRead(std::string_view text) {
    Picture p;
    p.text = std::string(text);
    const data::Locale locale = data::LocaleGet();
    p.decimal = locale.decimal;
    p.thousands = locale.thousands;
    const std::size_t marker = text.find(kNumericMarker);
    if (marker != std::string_view::npos) {
        p.kind = PictureKind::Numeric;
        std::size_t i = marker + kNumericMarker.size();
        int decimals = -1;
        if (i < text.size() && is_digit(text[i])) {
            decimals = 0;
            for (; i < text.size() && is_digit(text[i]) && decimals <= lang::kMaxPrecision; ++i)
                decimals = decimals * 10 + (text[i] - '0');
            decimals = std::min(decimals, lang::kMaxPrecision);
        }
        p.decimals = decimals;
        if (decimals >= 0) p.mask = numeric_mask(text.size(), decimals);
        return p;
    }
    const std::size_t first = text.find_first_of(data::kMaskPlaceholders);
    if (first == std::string_view::npos) {
        p.kind = PictureKind::Width;
        return p;
    }
    // Only "\" and blanks from the first placeholder on: a text field that
    // starts where the picture starts (any literal text before it aside).
    const bool text_only = first == 0 && text.find_first_not_of("\\ ") == std::string_view::npos &&
                           text.back() == '\\';
    p.kind = text_only ? PictureKind::Text : PictureKind::Mask;
    p.number_mask = text[first] == '#' || text[first] == '0';
    p.text_places = text.find_first_of("\\?") != std::string_view::npos;
    return p;
}

void PictureFill(const Picture& picture, const SectionValue& value, std::string& out) {
    const std::size_t width = picture.text.size();
    if (value.kind == SectionValue::Kind::None ||
        (value.kind == SectionValue::Kind::Text && value.text.empty())) {
        out.append(width, ' ');
        return;
    }
    AreaGuard guard;
    const bool is_number = value.kind == SectionValue::Kind::Number;
    switch (picture.kind) {
        case PictureKind::Width:
            append_fitted(out, is_number ? number_text(value.number) : value.text, width, is_number);
            return;
        case PictureKind::Text:
            append_fitted(out, is_number ? number_text(value.number) : value.text, width, false);
            return;
        case PictureKind::Mask: {
            const std::string_view text = is_number ? number_text(value.number) : value.text;
            if (picture.number_mask && text.find_first_not_of(data::kMaskNumberChars) == std::string_view::npos) {
                append_mask(out, picture.text,
                            data::MaskLayNumber(Lit(picture.text), Lit(text), picture.decimal, picture.thousands));
                return;
            }
            // A text that is no number in a number mask shows as text.
            if (picture.number_mask && !picture.text_places) {
                append_fitted(out, text, width, false);
                return;
            }
            append_mask(out, picture.text, data::MaskLayText(Lit(picture.text), Lit(text)));
            return;
        }
        case PictureKind::Numeric: {
            Num n = value.number;
            if (!is_number) {
                if (!numeric_text(value.text)) {
                    append_fitted(out, value.text, width, false);
                    return;
                }
                if (lang::NumFromText(Lit(value.text), lang::Precision(), &n) != core::st::OK) {
                    out.append(width, '*');
                    return;
                }
            }
            const std::string mask =
                picture.decimals >= 0 ? picture.mask : numeric_mask(width, default_decimals());
            append_mask(out, mask,
                        data::MaskLayNumber(Lit(mask), Lit(number_text(n)), picture.decimal, picture.thousands));
            return;
        }
    }
}

Status AccumulatorAdd(std::int64_t index, Num number) {
    if (index < 0 || index > kMaxAccumulator) return core::st::DATAOUTBOUND;
    AreaGuard guard;
    const StrDesc name = Lit(kAccumulators);
    const lang::ArrayRecord* rec = lang::ArrayFind(name);
    if (!rec || (rec->dims[1] == 0 && rec->dims[0] <= index)) {
        // Declare the array, or declare it again larger with its totals kept.
        std::vector<Num> kept;
        if (rec && rec->type == lang::vt::Number) {
            kept.resize(rec->dims[0]);
            for (std::uint32_t i = 0; i < rec->dims[0]; ++i) std::memcpy(&kept[i], rec->data + i * 8, 8);
        }
        const std::array<std::int64_t, 1> dims = {std::max<std::int64_t>(index, 99)};
        if (const Status c = lang::ArrayDeclare(name, dims, Lit(""))) return c;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const std::array<std::int64_t, 1> at = {static_cast<std::int64_t>(i)};
            if (const Status c = lang::ArrayAdd(name, at, kept[i])) return c;
        }
    }
    const std::array<std::int64_t, 1> at = {index};
    return lang::ArrayAdd(name, at, number);
}

}  // namespace mq::output
