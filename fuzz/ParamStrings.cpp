// Parameter strings on every layer type, on one stack or two (so that layers
// can be named, shared, detached and freed in any order), followed by state
// and data operations on what they built. Oracles: no stack ever links a
// layer to itself or to a layer above it; every layer renders a string that a
// fresh layer of its type takes without error and renders the same way; no
// call runs on for ever (the watchdog), and no sanitizer finding.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "channels/at/AtCmdBuff.h"
#include "channels/core/ChnVirt.h"
#include "channels/core/Timer.h"
#include "channels/lecom/LecomMsg.h"
#include "channels/mbox/ChnMBox.h"
#include "channels/modem/ChnMod2.h"
#include "channels/sms/ChnSMS.h"
#include "channels/sms/SmsCodec.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Input.h"
#include "tests/support/FakeSerialPort.h"

namespace wirelab::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kTypes[] = {"VIRT", "PRT", "COM", "CHN", "LECOM", "MBOX", "MOD2", "SMS"};
constexpr std::uint16_t kBufferSizes[] = {0, 1, 8, 32, sizeof(tSmsMsg), 1000};
// Numbered parameters the layers know, and a few they do not.
constexpr std::uint16_t kNumbers[] = {0x101, 0x102, 0x103, 0x106, 0x107, 0x108, 0x109, 513,
                                      514,   515,   516,   517,   16,    17,    18,    19,
                                      20,    21,    22,    0,     1,     0xFFFF};
constexpr int kMaxOps = 200;
constexpr int kMaxTicks = 40;

// Mailboxes 1 and 2 of the strings (RMB=1 SMB=2): made before any other, for
// the whole process, and emptied for each input.
struct tLine {
    tMailBox one{1000};
    tMailBox two{1000};
};

tLine& Line() {
    static tLine line;
    return line;
}

using tStack = std::unique_ptr<tLayerStack>;

class tParamRun {
public:
    explicit tParamRun(tInput& input) : input_(input) {
        Line().one.Clear();
        Line().two.Clear();
    }

    ~tParamRun() {
        // The stacks go before the buffers they may still point into.
        stacks_[0].reset();
        stacks_[1].reset();
    }

    void Run() {
        for (std::size_t i = 0; i < std::size(stacks_); ++i) {
            const char* type = input_.Pick(kTypes);
            if (i == 1 && !input_.Flag()) continue;  // the second stack is optional
            stacks_[i] = tLayerStack::Create(type);
            Set(stacks_[i], input_.Line());
        }
        for (int op = 0; op < kMaxOps && !input_.Empty(); ++op) Step();
    }

private:
    void Step() {
        const unsigned op = input_.Below(14);
        tStack& stack = stacks_[input_.Below(2)];
        if (!stack) return;
        TChnVirt& top = stack->Top();
        switch (op) {
            case 0:
                return Set(stack, input_.Line());
            case 1:
                return Watched("ChOpen", [&] { top.ChOpen(); });
            case 2:
                return Watched("ChClose", [&] { top.ChClose(); });
            case 3:
                return Watched("ChConnect", [&] { top.ChConnect(); });
            case 4:
                return Watched("ChDisConnect", [&] { top.ChDisConnect(); });
            case 5:
                return Watched("ChState", [&] { Ticks(top, input_.Below(kMaxTicks)); });
            case 6:
                return Watched("ChSend", [&] { Send(top); });
            case 7:
                return Watched("ChReceive", [&] { Receive(top); });
            case 8:
                return Watched("ChReceiveBuffer", [&] { Buffer(top); });
            case 9:
                return Watched("flush", [&] { Flush(top); });
            case 10:
                return Watched("ChSetBinParam", [&] { BinParam(top); });
            case 11:
                return Watched("queries", [&] { Queries(top); });
            case 12:
                return Feed();
            default:
                return Watched("ChFree", [&] { stack.reset(); });
        }
    }

    void Set(tStack& stack, const std::string& text) {
        if (!stack) return;
        tChnResult result = 0;
        Watched("ChSetParam", [&] {
            stack->Top().ChSetParam(text);
            result = stack->Top().ChResult();
        });
        CheckLinks();
        if (result == 0) RoundTrip(stack->Top());
    }

    // A layer reached twice going down is a loop: every walk down (ChGetNumChn,
    // ChState, ChFree) would run for ever.
    void CheckLinks() const {
        for (const tStack& stack : stacks_) {
            std::set<const TChnVirt*> seen;
            const TChnVirt* top = stack ? &stack->Top() : nullptr;
            for (const TChnVirt* layer = top; layer != nullptr; layer = layer->Next()) {
                if (!seen.insert(layer).second) {
                    Fail("layer " + layer->Name() + " is its own lower layer or lies below itself");
                }
            }
        }
    }

    // What a stack renders, a fresh stack of the same top type takes and
    // renders alike. Stacks with instance names are left out: their strings
    // name live layers, which a second stack would share. So are stacks with
    // a type twice: "NAM=PRT" read by a PRT names that PRT, so a rendering
    // cannot say "a second PRT below".
    static void RoundTrip(TChnVirt& top) {
        std::set<std::string> types;
        for (const TChnVirt* layer = &top; layer != nullptr; layer = layer->Next()) {
            if (layer->Name() != layer->TypeName()) return;
            if (!types.insert(layer->TypeName()).second) return;
        }
        std::string text;
        Watched("ChGetParam", [&] {
            top.ChGetParam("", text);
            top.ChResult();
        });
        const tStack fresh = tLayerStack::Create(top.TypeName());
        std::string again;
        tChnResult result = 0;
        Watched("ChSetParam of a rendering", [&] {
            fresh->Top().ChSetParam(text);
            result = fresh->Top().ChResult();
            fresh->Top().ChGetParam("", again);
            fresh->Top().ChResult();
        });
        if (result != 0) {
            Fail("rendering \"" + text + "\" refused by a fresh " + top.TypeName() + " with " +
                 std::to_string(result));
        }
        if (again != text) Fail("rendering \"" + text + "\" renders again as \"" + again + "\"");
    }

    void Ticks(TChnVirt& top, unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            tTimer::TickAll();
            for (tStack& stack : stacks_) {
                if (!stack) continue;
                stack->Top().ChState();
                stack->Top().ChReady();
                TakeResults(stack->Top());
            }
        }
        top.ChState();
        TakeResults(top);
    }

    static void TakeResults(TChnVirt& top) {
        top.ChResult();
        top.ChSendResult();
        top.ChReceiveResult();
    }

    // Length 0 means "a whole record" to the record layers: such a send gets
    // a buffer as large as the largest record. The bytes stay until the
    // stacks are gone, as a send may read them later.
    void Send(TChnVirt& top) {
        const std::uint8_t length = input_.Byte();
        Bytes bytes = input_.Take(length);
        bytes.resize(length == 0 ? sizeof(tSmsMsg) : length);  // the input may end early
        sends_.push_back(std::move(bytes));
        top.ChSend(sends_.back().data(), length);
        top.ChSendReady();
        top.ChSendResult();
    }

    void Receive(TChnVirt& top) {
        if (top.ChReceiveReady() == 0) {
            std::uint16_t length = 0;
            top.ChReceive(length);
        }
        top.ChReceiveChar();
        TakeResults(top);
    }

    void Buffer(TChnVirt& top) {
        const std::uint16_t size = input_.Pick(kBufferSizes);
        buffers_.emplace_back(size);
        top.ChReceiveBuffer(size == 0 ? nullptr : buffers_.back().data(), size);
    }

    void Flush(TChnVirt& top) {
        top.ChSendFlush();
        top.ChReceiveFlush();
        top.ChSendReady();
        TakeResults(top);
    }

    // AT-job numbers take a pointer to a job; the others a small value.
    void BinParam(TChnVirt& top) {
        const auto cls = static_cast<std::uint16_t>(input_.Below(10) << 8);
        const std::uint16_t number = input_.Pick(kNumbers);
        const bool job = (number >= kMod2AtSend && number <= kMod2AtReadAgain) ||
                         (number >= kSmsAtSend && number <= kSmsAtReadAgain);
        job_.Cmd = "AT";
        job_.TimeOut = 110;
        if (input_.Flag()) {
            top.ChGetBinParam(cls, number);
        } else {
            top.ChSetBinParam(cls, number,
                              job ? reinterpret_cast<std::intptr_t>(&job_) : input_.Byte());
        }
        top.ChResult();
    }

    void Queries(TChnVirt& top) {
        top.ChDestNode(input_.Byte());
        std::uint16_t source = 0;
        std::uint16_t destination = 0;
        top.ChGetNode(source, destination);
        top.ChResultStr(input_.Word());
        top.ChGetLastChn();
        top.ChGetLastClass();
        top.ChGetNumChn();
        TakeResults(top);
    }

    // Bytes arrive on one of the simulated lines or at the fake serial port.
    void Feed() {
        const Bytes bytes = input_.Take(input_.Below(64));
        switch (input_.Below(3)) {
            case 0:
                for (std::uint8_t byte : bytes) Line().one.Put(byte);
                return;
            case 1:
                for (std::uint8_t byte : bytes) Line().two.Put(byte);
                return;
            default:
                port_.Feed(bytes);
                return;
        }
    }

    tInput& input_;
    FakeSerialPort port_{"fz"};  // DEV='fz'
    std::deque<Bytes> sends_;
    std::deque<Bytes> buffers_;
    tAtCmdBuff job_;
    tStack stacks_[2];
};

}  // namespace
}  // namespace wirelab::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    wirelab::fuzz::Line();
    wirelab::fuzz::RefuseRealLinks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return wirelab::fuzz::RunInput<wirelab::fuzz::tParamRun>(data, size);
}
