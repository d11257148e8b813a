// The LECOM receiver as master (replies) and as slave (requests) over the
// simulated line: arbitrary bytes in pieces of any size, receive buffers
// swapped, flushes, and sends of records from buffers of any length between
// them. Oracles: every record delivered has a known kind and value type and
// fits its fields; a send reads no byte beyond the length it is given (a
// length of 0 means a whole record); no call runs on for ever.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "channels/lecom/LecomMsg.h"
#include "channels/mbox/ChnMBox.h"
#include "channels/stack/SimLine.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Input.h"

namespace wirelab::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kBufferSizes[] = {sizeof(tLecomMsg), 0, 1, sizeof(tLecomMsg) - 1, 32};
constexpr int kMaxOps = 1000;

struct tLine {
    tMailBox in{1000};   // what the layer receives
    tMailBox out{4000};  // what it sends
};

tLine& Line() {
    static tLine line;
    return line;
}

class tLecomRun {
public:
    explicit tLecomRun(tInput& input) : input_(input) {
        Line().in.Clear();
        Line().out.Clear();
        const bool master = input_.Flag();
        const bool extended = input_.Flag();
        // One read a statement, so that every compiler reads a seed alike.
        const unsigned node = input_.Below(4);
        const unsigned destination = input_.Below(4);
        const std::string params = std::string("NAM=LECOM MAS=") + (master ? "MASTER" : "SLAVE") +
                                   " NOD=" + std::to_string(node) +
                                   " DNO=" + std::to_string(destination) +
                                   " SCD=" + (extended ? "ON" : "OFF") + " LSB=1000 | " +
                                   MailboxParams(Line().in, Line().out) + " LRB=100";
        stack_ = ConnectedStack(params);
        layer_ = &stack_->Top();
        Swap(sizeof(tLecomMsg));
    }

    ~tLecomRun() { stack_.reset(); }

    void Run() {
        for (int op = 0; op < kMaxOps && !input_.Empty(); ++op) {
            switch (input_.Below(5)) {
                case 0:
                case 1:
                    Watched("LECOM receive tick", [this] { Feed(); });
                    break;
                case 2:
                    Watched("LECOM send", [this] { Send(); });
                    break;
                case 3:
                    Watched("LECOM receive buffer", [this] { Swap(input_.Pick(kBufferSizes)); });
                    break;
                default:
                    Watched("LECOM receive flush", [this] {
                        layer_->ChReceiveFlush();
                        layer_->ChReceiveResult();
                    });
                    break;
            }
        }
    }

private:
    void Feed() {
        for (std::uint8_t byte : input_.Take(input_.Below(40))) Line().in.Put(byte);
        for (int bound = 0; bound < 64 && layer_->ChReceiveReady() == 0; ++bound) {
            layer_->ChReceiveResult();
            std::uint16_t length = 0;
            layer_->ChReceive(length);
            if (layer_->ChReceiveResult() == 0) Check();
        }
        layer_->ChReceiveResult();
    }

    // A record is delivered only into a buffer that holds one.
    void Check() const {
        if (capacity_ < sizeof(tLecomMsg)) Fail("record delivered into a buffer too small for it");
        tLecomMsg msg;
        std::memcpy(&msg, buffer_.data(), sizeof msg);
        if (msg.Kind > lkWrite) Fail("record of unknown kind " + std::to_string(msg.Kind));
        if (msg.ValType > lvOktStr) Fail("record of unknown type " + std::to_string(msg.ValType));
        if (msg.ValType == lvString && msg.StrVal.Len > tLecomStr::kMax) {
            Fail("string value longer than its field");
        }
    }

    // The bytes given are exactly as many as the length says, on the heap,
    // so that a read beyond them is found.
    void Send() {
        const auto length = static_cast<std::uint16_t>(input_.Below(sizeof(tLecomMsg) + 2));
        Bytes bytes = input_.Take(length == 0 ? sizeof(tLecomMsg) : length);
        bytes.resize(length == 0 ? sizeof(tLecomMsg) : length);
        auto data = std::make_unique<std::uint8_t[]>(bytes.size());
        std::memcpy(data.get(), bytes.data(), bytes.size());
        layer_->ChSend(data.get(), length);
        layer_->ChSendResult();
        Line().out.Clear();
    }

    void Swap(std::uint16_t size) {
        buffer_.assign(size, 0);
        capacity_ = size;
        layer_->ChReceiveBuffer(size == 0 ? nullptr : buffer_.data(), size);
    }

    tInput& input_;
    std::unique_ptr<tLayerStack> stack_;
    TChnVirt* layer_ = nullptr;
    Bytes buffer_;
    std::uint16_t capacity_ = 0;
};

}  // namespace
}  // namespace wirelab::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return wirelab::fuzz::RunInput<wirelab::fuzz::tLecomRun>(data, size);
}
