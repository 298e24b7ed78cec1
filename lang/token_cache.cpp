// The cache of lexed expression texts: a set-associative table keyed by a
// hash of the text's bytes and confirmed by comparing them.
//
// Each entry keeps a copy of its text for the comparison and the token chain
// with positions only, and the values of its number operands once read; a
// walk hands out copies of the tokens bound to the
// caller's text, so no value ever points into the cache. Entries in use are
// pinned: nested evaluations may fill the cache without disturbing them.
#include "lang/token_cache.h"

#include <cstring>
#include <string>
#include <vector>

namespace mq::lang {

using namespace mq::core;

struct TokenCacheEntry {
    std::uint64_t hash = 0;
    std::uint32_t pins = 0;
    std::uint32_t used = 0;   // stamp of the last lookup, for eviction
    bool valid = false;       // found by lookups; cleared entries in use wait unpinned
    std::string text;
    std::vector<Token> tokens;  // `text` members left empty
    std::vector<CachedNumber> numbers;
};

namespace {

// 256 sets of 4 entries; texts longer than kMaxText are not kept, which
// bounds an entry to about 16 KB and the cache to a few megabytes at worst.
constexpr std::size_t kWays = 4;
constexpr std::size_t kSets = 256;
constexpr std::uint16_t kMaxText = 512;
static_assert((kSets & (kSets - 1)) == 0, "the set index is a mask of the hash");

struct Cache {
    std::vector<TokenCacheEntry> entries = std::vector<TokenCacheEntry>(kSets * kWays);  // set by set
    std::uint32_t clock = 0;
    bool enabled = true;
};

Cache g_cache;

Cache& cache() { return g_cache; }

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h = (h ^ v) * 0xff51afd7ed558ccdULL;
    return h ^ (h >> 32);
}

std::uint64_t hash_text(StrDesc t) {
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ t.length;
    std::uint16_t i = 0;
    for (; i + 8u <= t.length; i = static_cast<std::uint16_t>(i + 8)) {
        std::uint64_t v = 0;
        std::memcpy(&v, t.data + i, 8);
        h = mix(h, v);
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, t.data + i, t.length - i);
    return mix(h, tail);
}

bool same(const TokenCacheEntry& e, std::uint64_t h, StrDesc t) {
    return e.valid && e.hash == h && e.text.size() == t.length &&
           std::memcmp(e.text.data(), t.data, t.length) == 0;
}

// Lexes the whole chain of t into e.
void fill(TokenCacheEntry& e, std::uint64_t h, StrDesc t) {
    e.hash = h;
    e.text.assign(t.data, t.length);
    e.tokens.clear();
    std::uint16_t position = 0;
    for (;;) {
        Token k = NextToken(t, position);
        k.text = StrDesc{};
        e.tokens.push_back(k);
        if (k.op == op::None && k.next >= t.length) break;
        position = k.next;
    }
    e.numbers.assign(e.tokens.size(), CachedNumber{});
    e.valid = true;
}

// The entry holding t's tokens: found, or filled in the least recently used
// free slot of its set; nullptr when every slot of the set is in use.
TokenCacheEntry* lookup(StrDesc t) {
    Cache& c = cache();
    const std::uint64_t h = hash_text(t);
    TokenCacheEntry* const set = c.entries.data() + (h & (kSets - 1)) * kWays;
    TokenCacheEntry* victim = nullptr;
    for (std::size_t w = 0; w < kWays; ++w) {
        TokenCacheEntry& e = set[w];
        if (same(e, h, t)) {
            e.used = ++c.clock;
            return &e;
        }
        if (e.pins != 0) continue;
        if (!victim || (victim->valid && (!e.valid || e.used < victim->used))) victim = &e;
    }
    if (!victim) return nullptr;
    fill(*victim, h, t);
    victim->used = ++c.clock;
    return victim;
}

}  // namespace

TokenWalk::TokenWalk(StrDesc text) : text_(text) {
    if (!cache().enabled || !text.ok() || text.length > kMaxText) return;
    entry_ = lookup(text);
    if (!entry_) return;
    ++entry_->pins;
    tokens_ = entry_->tokens.data();
    numbers_ = entry_->numbers.data();
    count_ = static_cast<std::uint32_t>(entry_->tokens.size());
}

TokenWalk::~TokenWalk() {
    if (entry_) --entry_->pins;
}

void TokenCacheClear() {
    for (TokenCacheEntry& e : cache().entries) {
        e.valid = false;
        if (e.pins == 0) {
            e.text = std::string();
            e.tokens = std::vector<Token>();
            e.numbers = std::vector<CachedNumber>();
        }
    }
}

void TokenCacheEnable(bool on) {
    cache().enabled = on;
    if (!on) TokenCacheClear();
}

}  // namespace mq::lang
