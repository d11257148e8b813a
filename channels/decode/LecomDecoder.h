// LECOM telegrams read off a byte stream by the LECOM layer's own receivers,
// one byte at a time: a slave's (taking the requests for every node) and a
// master's (taking the replies), both fed every byte. A write request is read
// by both; what the slave's receiver took first wins. Bytes of a telegram
// that broke without a code, as the layer drops it, belong to no telegram.
#pragma once

#include <cstdint>
#include <optional>

#include "channels/decode/Decoder.h"
#include "channels/decode/LayerFeed.h"
#include "channels/lecom/ChnLecom.h"

namespace wirelab {

class tLecomDecoder final : public tDecoder {
public:
    // Needs the registry (ChnStartUp); Ready() tells whether the layers run.
    tLecomDecoder();
    bool Ready() const { return slave_.feed.Ready() && master_.feed.Ready(); }

private:
    using tRxState = tChnLecom::tRxState;

    // One receiver and the telegram it has under way.
    struct tReader {
        tReader(bool master, tRxState waiting);
        tLayerFeed feed;
        tChnLecom* layer;
        tRxState waiting;  // the state between telegrams
        tRxState state;
        std::optional<std::uint64_t> start;
        // A record it delivered with the last byte: first place and telegram.
        std::optional<std::pair<std::uint64_t, tLecomTelegram>> delivered;

        void Step(std::uint8_t byte, std::uint64_t here, tRxState first, std::uint8_t opener);
    };

    void Byte(std::uint8_t byte) override;
    std::uint64_t Claimed() const override;
    void End() override {}

    void Give(tReader& reader);
    static tLecomTelegram Telegram(tReader& reader, tChnResult code, bool request);

    tReader slave_;
    tReader master_;
};

}  // namespace wirelab
