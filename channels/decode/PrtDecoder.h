// Framed packets read off a byte stream by the packet layer's own receiver
// (NOD=0, so that it takes the frames for every node), one byte at a time. A
// frame comes out when its DLE ETX is in, or when it breaks: then with the
// fields read so far and the layer's reason.
#pragma once

#include <cstdint>
#include <optional>

#include "channels/decode/Decoder.h"
#include "channels/decode/LayerFeed.h"
#include "channels/prt/ChnPrt.h"

namespace wirelab {

class tPrtDecoder final : public tDecoder {
public:
    // Needs the registry (ChnStartUp); Ready() tells whether the layer runs.
    tPrtDecoder();
    bool Ready() const { return feed_.Ready(); }

private:
    using tRxState = tChnPrt::tRxState;

    void Byte(std::uint8_t byte) override;
    std::uint64_t Claimed() const override;
    void End() override;

    void Start(std::uint64_t place);
    void Field(tRxState before, tRxState after, std::uint8_t byte);
    void Complete();
    void Broken(std::uint64_t last, tCheck crc, std::string fault);

    tLayerFeed feed_;
    tRxState state_ = tRxState::Hunt;
    std::optional<std::uint64_t> start_;  // place of the DLE SOH of the frame under way
    tPrtFrame frame_;
    std::uint8_t lengthLow_ = 0;
};

}  // namespace wirelab
