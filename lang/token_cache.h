// Lexed expression texts kept for reuse: a statement evaluated many times
// (a script loop, a report line per record) is lexed once.
//
// Lexing depends on nothing but the text's bytes, so the cache is keyed by
// content, never by address: texts live on the string area, and the same
// address holds another text after a release. The cache is bounded; an
// entry in use by an evaluation in progress is never evicted.
#pragma once

#include <cstdint>

#include "core/strdesc.h"
#include "lang/lexer.h"
#include "lang/numbers.h"

namespace mq::lang {

struct TokenCacheEntry;

// The value of a number operand as an earlier walk computed it, and the
// precision it was read at (-1 while none was stored).
struct CachedNumber {
    Num value = 0;
    std::int8_t precision = -1;
};

// The tokens of one text in the order the evaluator reads them: the first
// from position 0, each following one from the `next` of the one before,
// until a token without operator ends the text. Found in the cache or lexed
// and stored there on construction; a text the cache does not take (too
// long, cache disabled, every candidate slot in use) is lexed token by token
// as it is read, with the same results.
class TokenWalk {
public:
    explicit TokenWalk(StrDesc text);
    ~TokenWalk();
    TokenWalk(const TokenWalk&) = delete;
    TokenWalk& operator=(const TokenWalk&) = delete;

    // The token number `index` of the chain, which starts at `position` (the
    // `next` of token index-1, 0 for the first). Its `text` is the walked text.
    [[nodiscard]] Token at(std::uint32_t index, std::uint16_t position) const {
        if (index >= count_) return NextToken(text_, position);
        Token k = tokens_[index];
        k.text = text_;
        return k;
    }

    // A number operand's value at `precision` kept by an earlier walk of the
    // same text; false when there is none (or the text is not cached).
    // Reading a literal depends only on its text and the precision.
    [[nodiscard]] bool number(std::uint32_t index, int precision, Num* out) const {
        if (index >= count_ || numbers_[index].precision != precision) return false;
        *out = numbers_[index].value;
        return true;
    }
    // Keeps a number operand's value for later walks of the same text.
    void keep_number(std::uint32_t index, int precision, Num value) const {
        if (index < count_) numbers_[index] = {value, static_cast<std::int8_t>(precision)};
    }

private:
    StrDesc text_;
    TokenCacheEntry* entry_ = nullptr;
    const Token* tokens_ = nullptr;  // the entry's chain, its `text` members empty
    CachedNumber* numbers_ = nullptr;  // beside tokens_, one per token
    std::uint32_t count_ = 0;
};

// Turns the cache on (the default) or off; off empties it. Evaluation
// results are the same either way: the switch exists to compare them.
void TokenCacheEnable(bool on);

// Empties the cache (entries in use stay until their walk ends).
void TokenCacheClear();

}  // namespace mq::lang
