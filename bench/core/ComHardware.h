#pragma once
// A serial device under a stack (the COM layer at its bottom). It answers as
// long as the layer's modem-status query works; it is found again by its
// by-id name when it has one, else by its path.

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

private:
    tComHardware(const std::string& params, const tPortRoots& roots);

    tPortIdentity identity_;
};

}  // namespace wirelab
