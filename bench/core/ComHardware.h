#pragma once
// A serial device under a stack (the COM layer at its bottom). It answers as
// long as the layer's modem-status query works; it is found again by its
// by-id name when it has one, else by its path when that stays with the
// device (a link the user named, a built-in UART), and never under the number
// of a pseudo-terminal, which the next program is given.

#include "bench/core/LineHardware.h"

namespace wirelab {

class tChnCom;

class tComHardware final : public tLineHardware {
public:
    // layer is the stack's COM layer, as it is after connecting.
    tComHardware(tChnCom& layer, const tPortRoots& roots);

    const std::string& Name() const override { return identity_.path; }
    std::string Locate() const override;
    std::optional<std::string> Retarget(const std::string& text,
                                        const std::string& where) const override;
    std::string NotWaitedFor() const override { return WhyNotFollowed(identity_); }

private:
    tComHardware(const std::string& params, const tPortRoots& roots);

    tPortIdentity identity_;
};

}  // namespace wirelab
