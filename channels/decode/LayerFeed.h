// A protocol layer run as a passive reader: it sits on the simulated line,
// whose mailbox the reader fills one byte at a time, and each byte is read at
// once. The receive state the layer answers after each byte tells where the
// byte took the frame; the layer never sends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "channels/core/ChnVirt.h"

namespace wirelab {

class tMailBox;

class tLayerFeed {
public:
    // layer is taken over; params are its own keys ("NAM=PRT NOD=0"); the layer's
    // receive buffer holds bufferSize bytes. Needs the registry (ChnStartUp), which
    // makes the line below: without it, or with params refused, Ready() is false.
    tLayerFeed(TChnVirt* layer, const std::string& params, std::size_t bufferSize);
    ~tLayerFeed();
    tLayerFeed(const tLayerFeed&) = delete;
    tLayerFeed& operator=(const tLayerFeed&) = delete;

    // Connected and reading; "" or why not.
    bool Ready() const { return failure_.empty(); }
    const std::string& Failure() const { return failure_; }

    // Hands the layer one byte and lets it read: the receive state after it.
    std::uint16_t Feed(std::uint8_t byte);
    // The receive code of the last Feed, 0 for none; reading clears it.
    tChnResult TakeResult() { return layer_->ChReceiveResult(); }
    // The layer's text of a code of its own.
    std::string Text(tChnResult code) { return layer_->ChResultStr(code); }

    TChnVirt& Layer() { return *layer_; }
    const std::vector<std::uint8_t>& Buffer() const { return buffer_; }

private:
    std::unique_ptr<tMailBox> line_;  // what the layer reads
    std::unique_ptr<tMailBox> back_;  // where it would send; nothing goes there
    std::vector<std::uint8_t> buffer_;
    std::unique_ptr<TChnVirt, ChnDeleter> layer_;
    std::string failure_;
};

}  // namespace wirelab
