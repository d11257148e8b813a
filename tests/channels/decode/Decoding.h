// Feeding a decoder in the tests: whole, a byte at a time, or cut anywhere,
// and what it made of the bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "channels/decode/Decoder.h"
#include "tests/support/StackFixture.h"

namespace wirelab::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes BytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Feeds bytes in pieces of at most piece bytes (0: all at once), the n-th piece at
// time n, ends the stream when asked and takes what came out.
inline std::vector<tDecoded> Decode(tDecoder& decoder, const Bytes& bytes, std::size_t piece = 0,
                                    bool finish = true) {
    std::vector<tDecoded> items;
    const std::size_t step = piece == 0 ? std::max<std::size_t>(bytes.size(), 1) : piece;
    std::uint64_t time = 0;
    for (std::size_t at = 0; at < bytes.size(); at += step, ++time) {
        const std::size_t count = std::min(step, bytes.size() - at);
        decoder.Feed(std::span(bytes).subspan(at, count), time);
        for (tDecoded& item : decoder.Take()) items.push_back(std::move(item));
    }
    if (finish) decoder.Finish();
    for (tDecoded& item : decoder.Take()) items.push_back(std::move(item));
    return items;
}

// The bytes of all items in their order: the stream again when every byte came
// out once.
inline Bytes Joined(const std::vector<tDecoded>& items) {
    Bytes joined;
    for (const tDecoded& item : items)
        joined.insert(joined.end(), item.bytes.begin(), item.bytes.end());
    return joined;
}

template <class What>
std::vector<What> Only(const std::vector<tDecoded>& items) {
    std::vector<What> found;
    for (const tDecoded& item : items) {
        if (const auto* what = std::get_if<What>(&item.what)) found.push_back(*what);
    }
    return found;
}

// A fresh decoder of a protocol for each stream, its layer's registry started.
template <class Decoder>
struct DecodingFixture : RegistryFixture {
    std::vector<tDecoded> Decoded(const Bytes& bytes, std::size_t piece = 0) {
        Decoder decoder;
        EXPECT_TRUE(decoder.Ready());
        return Decode(decoder, bytes, piece);
    }
    std::vector<tDecoded> Decoded(std::string_view bytes, std::size_t piece = 0) {
        return Decoded(BytesOf(bytes), piece);
    }
};

}  // namespace wirelab::test
