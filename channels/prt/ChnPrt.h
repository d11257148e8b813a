// The framed packet protocol layer "PRT": each message becomes one frame
//   DLE SOH, destination, source, length (low, high), message, CRC (low, high), DLE ETX
// with every DLE between the delimiters doubled and a CRC-16/ARC over 0x01,
// the addresses, the length and the message. Frames arriving from below are
// checked and written straight into the buffer given by ChReceiveBuffer.
#pragma once

#include <cstdint>
#include <memory>

#include "channels/core/ChnVirt.h"

namespace wirelab {

class tCmd;

// Keys: LSB (send buffer size, 17..32750), NOD (own node, 0 takes every frame),
// DNO (destination node), both 0..255.
//
// The receiver takes bytes from below in blocks no longer than the frame under way
// still needs, so a complete frame leaves the next one below. Only a broken frame
// ending a tick inside a block leaves bytes taken and not yet read: the next tick
// reads them first (ChReceiveChar, which passes below, does not see them), and a
// flush, connect or disconnect drops them.
class tChnPrt final : public TChnVirt {
public:
    // Result codes of this layer (low byte, class PRT):
    // "CRC Error": a CRC byte differs
    static constexpr std::uint8_t kCrcError = 0x20;
    // "Error Previous SOH": DLE SOH inside a frame
    static constexpr std::uint8_t kErrorPreviousSoh = 0x21;
    // "Error ETX": DLE and no ETX where DLE ETX is due
    static constexpr std::uint8_t kErrorEtx = 0x22;
    // "Error Msg Len": the frame does not fit the receive buffer, or that buffer was replaced
    static constexpr std::uint8_t kErrorMsgLen = 0x23;
    // Shared codes used: kNotReceiveReady, kNotConnect (ChReceive, ChSend),
    // kParamStringError (keys), kGlobalError (frame longer than the send buffer,
    // or no LSB given), kNextNotExists (ChSend without a layer below).

    // The receive states, kept in the receive-ready word: ChReceiveReady answers them
    // while connected, so a reader that feeds the layer a byte at a time sees where
    // each byte took the frame. 0 is "a frame is ready".
    enum class tRxState : std::uint16_t {
        FrameReady = 0,   // waiting for ChReceive to collect the frame
        Idle = 1,         // not connected
        Hunt = 2,         // DLE SOH
        Destination = 3,  // destination node
        Source = 4,       // source node
        LengthLow = 5,
        LengthHigh = 6,
        Data = 7,  // message bytes
        CrcLow = 8,
        CrcHigh = 9,
        End = 10,  // DLE ETX
    };

    static constexpr std::uint16_t kMinSendBuffer = 17;
    static constexpr std::uint16_t kMaxSendBuffer = 32750;

    tChnPrt();
    ~tChnPrt() override;

    tChnResult ChSetParamItem(const std::string& key, tCmd& cmd) override;
    void ChGetParam(const std::string& selector, std::string& text) override;
    void ChConnect() override;
    void ChDisConnect() override;
    // Sends one frame; a frame that needs more than LSB - 2 bytes is refused.
    void ChSend(const void* data, std::uint16_t length) override;
    // 0 when a complete frame waits in the receive buffer.
    std::uint16_t ChReceiveReady() override;
    // The length of the waiting frame; the receiver then hunts for the next. A frame no
    // longer in the buffer last given is dropped with "Error Msg Len" and length 0.
    void ChReceive(std::uint16_t& length) override;
    void ChReceiveFlush() override;
    // The addresses of the last frame received complete.
    void ChGetNode(std::uint16_t& source, std::uint16_t& destination) override;
    std::string ChResultStr(tChnResult code) override;
    void ChReceiveTick() override;
    // A frame must fit LSB - 2 bytes with every DLE doubled in it.
    std::string SendLimit(std::span<const std::uint8_t> message) const override;
    std::size_t LongestSureSend() const override;

private:
    struct tImpl;  // the send buffer and the receiver
    std::unique_ptr<tImpl> impl_;
};

using tAddChnPrt = TAddLayer<tChnPrt>;

}  // namespace wirelab
