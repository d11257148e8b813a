// The modem layer behind a scripted Hayes modem on a fake serial port, with a
// second stack as the far end on a joined modem: parameter variants of the
// bench's strings (hang-up by DTR or by escape, the init lines, the waits),
// state operations, data, and every failure of the port injectable at any
// time, up to a vanished device. Oracles: no call runs on for ever (the
// watchdog: the modem's machines must wait between attempts); a stack that
// reports closed holds no layer open and no port; no sanitizer finding.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "channels/at/AtCmdBuff.h"
#include "channels/core/Timer.h"
#include "channels/modem/ChnMod2.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Input.h"
#include "fuzz/StackProbe.h"
#include "tests/support/FakeSerialPort.h"
#include "tests/support/HayesModem.h"

namespace wirelab::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kMaxOps = 300;
constexpr int kMaxSteps = 3000;  // timer steps of 55 ms per input
constexpr int kPollsPerStep = 5;
constexpr const char* kVariants[] = {"",
                                     " HWH=OFF",
                                     " HWI=OFF",
                                     " HWH=OFF HWI=OFF",
                                     " QCA=0",
                                     " REP=3",
                                     " SFC=CTS",
                                     " SFC=DSR",
                                     " DES=0 DIL=0 DIH=0 DHL=0 DHH=0"};
constexpr const char* kDialReplies[] = {"CONNECT 9600", "BUSY", "NO CARRIER", "ERROR",
                                        "NO DIALTONE",  "OK",   "CONNECT"};
constexpr const char* kCommands[] = {"ATZ", "ATL1M3", "ATS0=1", "ATH", "AT", "ATD5550100"};
constexpr const char* kAnswers[] = {"OK", "ERROR", "NO CARRIER", "RING", "CONNECT 2400", ""};
constexpr std::uint16_t kAtKinds[] = {kMod2AtSend, kMod2AtRead, kMod2AtSendRead, kMod2AtSendRaw,
                                      kMod2AtReadAgain};

// A wait of up to two seconds before the modem answers.
std::int32_t Delay(tInput& input) {
    return static_cast<std::int32_t>(input.Below(40)) * tTimer::kStep;
}

class tEnd {
public:
    tEnd(const std::string& device, bool master, tInput& input)
        : device_(device), port_(device), modem_(port_) {
        std::string params = std::string("NAM=MOD2 MAS=") + (master ? "MASTER" : "SLAVE") +
                             " I1S='ATZ' I2S='ATL1M3' I3S='ATS0=1' PNS='ATD' PNN='5550100' REP=1 "
                             "DES=500 DIL=500 DIH=500 DHL=500 DHH=500 QD1=35000" +
                             input.Pick(kVariants);
        const bool framed = input.Flag();
        params += " " + input.Line() + " | NAM=COM DEV='" + device + "' BD=9600 LRB=1000";
        if (framed) params = "NAM=PRT NOD=1 DNO=1 LSB=1000 | " + params;
        stack_ = tLayerStack::Create(framed ? "PRT" : "MOD2");
        top_ = &stack_->Top();
        Watched("ChSetParam", [&] {
            top_->ChSetParam(params);
            top_->ChResult();
        });
        for (TChnVirt* layer = top_; layer != nullptr; layer = layer->Next()) {
            if (auto* modem = dynamic_cast<tChnMod2*>(layer)) mod2_ = modem;
        }
        top_->ChReceiveBuffer(buffer_, sizeof buffer_);
    }

    ~tEnd() { stack_.reset(); }

    void Poll() {
        const std::uint16_t state = PollState(*top_);
        if (state == 2) {
            top_->ChSendReady();
            if (top_->ChReceiveReady() == 0) {
                std::uint16_t length = 0;
                top_->ChReceive(length);
            }
            PollState(*top_);
        }
        CheckClosedThrough(*top_, port_);
    }

    void Operate(tInput& input) {
        switch (input.Below(12)) {
            case 0:
                return Watched("ChOpen", [this] { top_->ChOpen(); });
            case 1:
                return Watched("ChConnect", [this] { top_->ChConnect(); });
            case 2:
                return Watched("ChDisConnect", [this] { top_->ChDisConnect(); });
            case 3:
                return Watched("ChClose", [this] { top_->ChClose(); });
            case 4:
                return Watched("ChSend", [&] { Send(input); });
            case 5: {
                const auto op = static_cast<tFakeOp>(input.Below(10));
                return port_.Fail(op, static_cast<tPortStatus>(input.Below(6)));
            }
            case 6:
                return port_.Vanish();
            case 7:
                return port_.SetModemLines(input.Byte());
            case 8:
                return Peer(input);
            case 9:
                return port_.Feed(input.Take(input.Below(32)));
            case 10:
                return Line(input);
            default:
                return Watched("AT job", [&] { Job(input); });
        }
    }

    tHayesModem& Modem() { return modem_; }

private:
    // What the scripted modem does next.
    void Peer(tInput& input) {
        switch (input.Below(5)) {
            case 0:
                return modem_.SetEcho(input.Flag());
            case 1:
                return modem_.SetCarrierOnConnect(input.Flag());
            case 2:
                return modem_.ScriptDial({{input.Pick(kDialReplies), Delay(input)}});
            case 3: {
                const std::string answer = input.Pick(kAnswers);
                tHayesModem::tReplies replies;
                if (!answer.empty()) replies.push_back({answer, Delay(input)});
                return modem_.Script(input.Pick(kCommands), replies);
            }
            default:
                return modem_.DropLine();
        }
    }

    void Line(tInput& input) {
        switch (input.Below(3)) {
            case 0:
                return port_.HoldOutput(input.Flag());
            case 1:
                return port_.DrainOutput();
            default:
                return port_.InjectErrors(input.Byte());
        }
    }

    // The bytes stay until the stack is gone: a send may read them later.
    void Send(tInput& input) {
        sends_.push_back(input.Take(input.Below(64)));
        top_->ChSend(sends_.back().data(), static_cast<std::uint16_t>(sends_.back().size()));
        top_->ChSendResult();
    }

    // A caller's AT job through the modem layer, polled a few steps.
    void Job(tInput& input) {
        if (mod2_ == nullptr) return;
        job_.Cmd = input.Pick(kCommands);
        job_.TimeOut = 550;
        const ClassNum cls = mod2_->ClassNumber();
        top_->ChSetBinParam(cls, input.Pick(kAtKinds), reinterpret_cast<std::intptr_t>(&job_));
        for (int i = 0; i < 4; ++i) top_->ChGetBinParam(cls, bpMod2AtStep);
        top_->ChGetBinParam(cls, bpMod2AtResult);
        top_->ChResult();
    }

    std::string device_;
    FakeSerialPort port_;
    tHayesModem modem_;
    std::deque<Bytes> sends_;
    tAtCmdBuff job_;
    std::unique_ptr<tLayerStack> stack_;
    TChnVirt* top_ = nullptr;
    tChnMod2* mod2_ = nullptr;
    std::uint8_t buffer_[1000] = {};
};

class tModemRun {
public:
    explicit tModemRun(tInput& input) : input_(input), master_("fz-modem-a", true, input) {
        if (input.Flag()) {
            slave_ = std::make_unique<tEnd>("fz-modem-b", false, input);
            master_.Modem().Join(slave_->Modem());
        }
    }

    void Run() {
        for (int op = 0; op < kMaxOps && !input_.Empty(); ++op) {
            tEnd& end = slave_ != nullptr && input_.Flag() ? *slave_ : master_;
            if (input_.Below(3) == 0) {
                end.Operate(input_);
            } else {
                Steps(1 + static_cast<int>(input_.Below(64)));
            }
        }
        Steps(200);  // what was started runs on a while
    }

private:
    // Time moves only here: one timer step, the modems, then the stacks
    // polled as the bench's 10 ms loop would.
    void Steps(int count) {
        for (int i = 0; i < count && steps_ < kMaxSteps; ++i, ++steps_) {
            tTimer::TickAll();
            master_.Modem().Poll();
            if (slave_) slave_->Modem().Poll();
            for (int poll = 0; poll < kPollsPerStep; ++poll) {
                Watched("ChState", [this] {
                    master_.Poll();
                    if (slave_) slave_->Poll();
                });
            }
        }
    }

    tInput& input_;
    tEnd master_;
    std::unique_ptr<tEnd> slave_;
    int steps_ = 0;
};

}  // namespace
}  // namespace wirelab::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    wirelab::fuzz::RefuseRealLinks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return wirelab::fuzz::RunInput<wirelab::fuzz::tModemRun>(data, size);
}
