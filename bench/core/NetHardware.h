#pragma once
// A serial port a server offers on the network, under a stack (the NET layer
// at its bottom). It is gone when the connection is lost; a server can only
// be seen again by connecting, so while it is away every look is an attempt
// to build the stack again. Over RFC 2217 it has the modem lines of a serial
// port, as a raw link none.

#include "bench/core/LineHardware.h"

namespace wirelab {

class tChnNet;

class tNetHardware final : public tLineHardware {
public:
    // A lost link whose last bytes still wait in the layer is watched for at
    // most this many more looks, while the layers above take them.
    static constexpr int kDrainLooks = 50;

    // layer is the stack's NET layer, as it is after connecting.
    explicit tNetHardware(tChnNet& layer);

    // "127.0.0.1:2217", "lab-pc:2217", "[::1]:2217": the server as the keys name it.
    const std::string& Name() const override { return name_; }
    bool Answers(TChnVirt& top) override;
    std::string Locate() const override { return name_; }
    std::optional<std::string> Retarget(const std::string&, const std::string&) const override {
        return std::nullopt;
    }
    bool FoundByAttempt() const override { return true; }
    // The layer's words, with the address of the peer.
    std::string GoneReason() const override { return reason_; }

private:
    explicit tNetHardware(const std::string& params);

    std::string name_;
    std::string reason_;
    int drainLooks_ = 0;
};

}  // namespace wirelab
