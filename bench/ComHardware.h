#pragma once
// A serial device under a stack (the COM layer at its bottom). It answers as
// long as the layer's modem-status query works; it is found again by its
// by-id name when it has one, else by its path.

#include "bench/StackHardware.h"

namespace wirelab {

class tChnCom;

class tComHardware final : public IStackHardware {
public:
    // layer is the stack's COM layer, as it is after connecting.
    tComHardware(tChnCom& layer, const tPortRoots& roots);

    const std::string& Name() const override { return identity_.path; }
    bool Answers(TChnVirt& top) override;
    std::string Locate() const override;
    std::optional<std::string> Retarget(const std::string& text,
                                        const std::string& where) const override;
    std::optional<std::uint8_t> ModemLines() const override { return lines_; }
    std::optional<bool> ControlLine(tControlLine line) const override;
    tChnResult SetControlLine(TChnVirt& top, tControlLine line, bool on) override;

private:
    tPortIdentity identity_;
    std::optional<std::uint8_t> lines_;
    bool dtr_;
    bool rts_;
};

}  // namespace wirelab
