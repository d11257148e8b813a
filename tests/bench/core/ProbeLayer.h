// A bottom layer "PROBE" whose open and close can be made to fail, and which
// counts what the controller asks of it.
#pragma once

#include <string>

#include "channels/core/ChnVirt.h"

namespace wirelab::test {

struct ProbeKnobs {
    bool failOpen = false;
    bool failClose = false;
    bool failDisConnect = false;
    int busySendTicks = 0;  // send-ready polls that report a send under way, then a send error
    int flushes = 0;
    int disconnects = 0;
    int closes = 0;
    int destroyed = 0;
    std::uint16_t readyAtEnd = 0xFFFF;
};

inline ProbeKnobs probe;

// Low byte of the one code whose text is longer than a result text may be.
constexpr std::uint8_t kProbeLongText = 0x77;

class tProbeLayer : public TChnVirt {
public:
    tProbeLayer() { SetTypeName("PROBE"); }
    ~tProbeLayer() override {
        ++probe.destroyed;
        probe.readyAtEnd = ready_;
    }

    void ChOpen() override {
        if (probe.failOpen) return ChSetResult(Code(kOpenError));
        TChnVirt::ChOpen();
    }
    void ChClose() override {
        ++probe.closes;
        if (probe.failClose) return ChSetResult(Code(kCloseError));
        TChnVirt::ChClose();
    }
    void ChDisConnect() override {
        ++probe.disconnects;
        if (probe.failDisConnect) return ChSetResult(Code(kDisConnectError));
        TChnVirt::ChDisConnect();
    }
    std::uint16_t ChSendReady() override {
        if (probe.busySendTicks == 0) return 0;
        if (--probe.busySendTicks == 0) ChSetSendResult(Code(kGlobalError));
        return 1;
    }
    void ChSendFlush() override { ++probe.flushes; }
    std::string ChResultStr(tChnResult code) override {
        if (code == Code(kProbeLongText))
            return "A message of the probe that runs past forty characters";
        return TChnVirt::ChResultStr(code);
    }
};

using tAddProbeLayer = TAddLayer<tProbeLayer>;

}  // namespace wirelab::test
