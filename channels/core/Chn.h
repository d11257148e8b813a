// The optional top layer: passes everything down and never simulates, so a
// stack built incompletely fails visibly with "Next Channel Not Exists".
#pragma once

#include "channels/core/ChnVirt.h"

namespace wirelab {

class tChn : public TChnVirt {
public:
    tChn();

    void ChOpen() override;
    void ChClose() override;
    void ChConnect() override;
    void ChDisConnect() override;
    std::uint16_t ChState() override;
    std::uint16_t ChReady() override;
    void ChDestNode(std::uint16_t node) override;
    void ChSend(const void* data, std::uint16_t length) override;
    std::uint16_t ChSendReady() override;
    void ChSendFlush() override;
    // Handed to the layer below, so a protocol layer writes messages straight
    // into the caller's buffer.
    void ChReceiveBuffer(void* buffer, std::uint16_t size) override;
    std::uint16_t ChReceiveReady() override;
    void ChReceive(std::uint16_t& length) override;
    std::uint8_t ChReceiveChar() override;
    void ChReceiveFlush() override;
    void ChGetNode(std::uint16_t& source, std::uint16_t& destination) override;
    void ChTick() override;

private:
    // Runs a state operation below; the words follow only on success.
    template <class Operation>
    void StateOperation(Operation operation);
    bool MissingNext();
    bool MissingNextForSend();
    bool MissingNextForReceive();
};

using TAddChn = TAddLayer<tChn>;

}  // namespace wirelab
