// The SMS layer behind a scripted phone on a fake serial port: the phone's
// PIN state, refused commands, held answers, silence and stored messages
// (readable, undecodable or raw lines) chosen by the input, state
// operations, sends of records from buffers of any length, and every
// failure of the port injectable at any time. Oracles: no call runs on for
// ever (the watchdog); a stored message is not read again and again in one
// connection; a stack that reports closed holds no layer open and no port;
// a delivered message fits the buffer; no sanitizer finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "channels/core/Timer.h"
#include "channels/sms/ChnSMS.h"
#include "channels/sms/SmsCodec.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Input.h"
#include "fuzz/StackProbe.h"
#include "tests/support/FakeSerialPort.h"
#include "tests/support/ScriptedPhone.h"

namespace wirelab::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kMaxOps = 300;
constexpr int kMaxSteps = 3000;
// More reads of one stored message in one connection than any retry needs.
constexpr int kMaxReadsOfOneMessage = 6;
constexpr const char* kDevice = "fz-phone";
constexpr const char* kVariants[] = {
    "",        " PIN='8052'", " PIN='1111'", " PIN='8052' PUK='87654321'",
    " TXT=ON", " RRM=OFF",    " SFC=CTS",    " QCA=0 QAS=0 QSS=0"};
constexpr const char* kPinStates[] = {"READY", "SIM PIN", "SIM PUK", "SIM PIN2", ""};
constexpr const char* kCommands[] = {
    "ATZ",       "AT+CGMI",   "AT+CGMM",        "AT+CPIN?",
    "AT+CMGF=0", "AT+CPMS?",  "AT+CPMS=\"SM\"", "AT+CPMS=\"ME\"",
    "AT+CMGR=1", "AT+CMGD=1", "AT+CMGS=23",     "AT+CSCA=\"5550100\", 145"};
constexpr const char* kMemories[] = {"SM", "ME"};
// Stored messages: ordinary deliveries, a status report (undecodable), a
// submit, and a truncated one.
constexpr const char* kTpdus[] = {
    "040781550501F0000020805121030080054F7AD90E02",
    "0607079155550100F02080512103008020805121031080000",
    "11000B916407281553F80000AA0AE8329BFD4697D9EC37",
    "040781550501F00000208051210300800A",
};
constexpr std::uint16_t kBufferSizes[] = {sizeof(tSmsMsg), 0, 1, sizeof(tSmsMsg) - 1};
constexpr const char* kVerdicts[] = {"\r\n+CMGS: 7\r\n\r\nOK\r\n", "\r\nERROR\r\n",
                                     "\r\n+CMS ERROR: 500\r\n", ""};

class tSmsRun {
public:
    explicit tSmsRun(tInput& input) : input_(input) {
        std::string params =
            std::string(
                "NAM=SMS SCN='5550100' DI1=0 DI2=0 DI3=0 DBP=0 DAP=110 DBM=0 QCA=165 "
                "QAS=165 QSS=220") +
            input_.Pick(kVariants);
        // One read a statement, so that every compiler reads a seed alike.
        params += " " + input_.Line() + " | NAM=COM DEV='" + kDevice + "'";
        phone_.echo = input_.Flag();
        phone_.pinState = input_.Pick(kPinStates);
        phone_.refusePduMode = input_.Below(8) == 0;
        sms_.reset(new tChnSMS);
        Watched("ChSetParam", [&] {
            sms_->ChSetParam(params);
            sms_->ChResult();
        });
        Swap(sizeof(tSmsMsg));
    }

    ~tSmsRun() { sms_.reset(); }

    void Run() {
        for (int op = 0; op < kMaxOps && !input_.Empty(); ++op) {
            if (input_.Below(3) == 0) {
                Operate();
            } else {
                Steps(1 + static_cast<int>(input_.Below(64)));
            }
        }
        Steps(200);
    }

private:
    void Operate() {
        switch (input_.Below(12)) {
            case 0:
                return Watched("ChOpen", [this] { sms_->ChOpen(); });
            case 1:
                reads_.clear();
                return Watched("ChConnect", [this] { sms_->ChConnect(); });
            case 2:
                return Watched("ChDisConnect", [this] { sms_->ChDisConnect(); });
            case 3:
                return Watched("ChClose", [this] { sms_->ChClose(); });
            case 4:
                return Watched("ChSend", [this] { Send(); });
            case 5: {
                reads_.clear();
                const auto op = static_cast<tFakeOp>(input_.Below(10));
                return port_.Fail(op, static_cast<tPortStatus>(input_.Below(6)));
            }
            case 6:
                return port_.Vanish();
            case 7:
                reads_.clear();
                return Phone();
            case 8: {
                reads_.clear();
                const char* memory = input_.Pick(kMemories);
                const int index = 1 + static_cast<int>(input_.Below(4));
                stored_.insert({memory, index});
                return phone_.Store(memory, index,
                                    input_.Flag() ? input_.Pick(kTpdus) : input_.Line());
            }
            case 9: {
                reads_.clear();
                const char* memory = input_.Pick(kMemories);
                const int index = 1 + static_cast<int>(input_.Below(4));
                stored_.erase({memory, index});
                const std::string header = input_.Line();
                return phone_.StoreRaw(memory, index, header, input_.Line());
            }
            case 10:
                reads_.clear();
                return Watched("ChReceiveBuffer", [this] { Swap(input_.Pick(kBufferSizes)); });
            default:
                return port_.Feed(input_.Take(input_.Below(32)));
        }
    }

    // What the phone does from now on.
    void Phone() {
        switch (input_.Below(7)) {
            case 0:
                phone_.refused.insert(input_.Pick(kCommands));
                return;
            case 1:
                phone_.refused.clear();
                return;
            case 2:
                phone_.silent = input_.Flag();
                return;
            case 3:
                phone_.holdAnswerOf = input_.Pick(kCommands);
                return;
            case 4:
                return phone_.Release();
            case 5:
                phone_.afterPdu = input_.Pick(kVerdicts);
                return;
            default:
                phone_.report = input_.Line();
                return;
        }
    }

    // Length 0 means a whole record; any other length gets a buffer of
    // exactly that many bytes, so that a read beyond it is found.
    void Send() {
        tSmsMsg msg{};
        msg.FirstOctet = static_cast<std::uint8_t>(kSmsSubmit | (input_.Below(4) << 3));
        msg.AddrType = 0x91;
        const auto digits = input_.Take(input_.Below(kSmsMaxAddress + 2));
        msg.Address.Assign(std::string(digits.begin(), digits.end()));
        const auto text = input_.Take(input_.Below(kSmsMaxText + 2));
        msg.Text.Assign(std::string(text.begin(), text.end()));
        msg.VPFormat = static_cast<std::uint8_t>(input_.Below(3));
        msg.VPDays = input_.Byte();
        const std::uint16_t length =
            input_.Flag() ? 0 : static_cast<std::uint16_t>(input_.Below(sizeof msg + 2));
        const std::size_t size = length == 0 ? sizeof msg : length;
        sends_.emplace_back(size);
        std::memcpy(sends_.back().data(), &msg, std::min(size, sizeof msg));
        sms_->ChSend(sends_.back().data(), length);
        sms_->ChSendResult();
    }

    void Swap(std::uint16_t size) {
        buffers_.emplace_back(size);
        capacity_ = size;
        sms_->ChReceiveBuffer(size == 0 ? nullptr : buffers_.back().data(), size);
    }

    void Steps(int count) {
        for (int i = 0; i < count && steps_ < kMaxSteps; ++i, ++steps_) {
            tTimer::TickAll();
            Watched("ChState", [this] { Poll(); });
            CountReads();
        }
    }

    void Poll() {
        if (PollState(*sms_) == 2) {
            sms_->ChSendReady();
            if (sms_->ChReceiveReady() == 0) Collect();
            PollState(*sms_);
        }
        CheckClosedThrough(*sms_, port_);
    }

    void Collect() {
        sms_->ChReceiveResult();
        std::uint16_t length = 0;
        sms_->ChReceive(length);
        if (sms_->ChReceiveResult() != 0) return;
        if (LongMessages()) return CheckRecord(length);
        if (capacity_ < sizeof(tSmsMsg)) Fail("message delivered into a buffer too small for it");
        tSmsMsg msg;
        std::memcpy(&msg, buffers_.back().data(), sizeof msg);
        if (length != msg.Text.View().size() + 32) Fail("delivered length is not the text's + 32");
    }

    // With LNG=ON (the parameter line may give it) a message is a head and
    // its text.
    bool LongMessages() {
        std::string params;
        sms_->ChGetParam("", params);
        sms_->ChResult();
        return params.find(" LNG=ON") != std::string::npos;
    }

    void CheckRecord(std::uint16_t length) {
        if (length > capacity_) Fail("record delivered longer than the buffer");
        tSmsTextHead head;
        std::string text;
        if (!ReadSmsTextRecord(buffers_.back().data(), length, head, text))
            Fail("record delivered without its text");
        if (length != sizeof head + head.TextLength) Fail("delivered length is not the record's");
    }

    // Reads of each stored message since the connection began, by memory and
    // index, from the commands the phone saw. Only messages stored as PDUs
    // count: a raw line that is no message at all reads as an empty place,
    // which the poll looks at again; so do reads while the receive buffer is
    // too small for any message.
    void CountReads() {
        for (; seen_ < phone_.commands.size(); ++seen_) {
            const std::string& line = phone_.commands[seen_];
            if (line.rfind("AT+CPMS=\"", 0) == 0) memory_ = line.substr(9, 2);
            if (line.rfind("AT+CMGR=", 0) != 0) continue;
            const int index = std::atoi(line.c_str() + 8);
            if (!phone_.Holds(memory_, index) || stored_.count({memory_, index}) == 0) continue;
            if (capacity_ < sizeof(tSmsMsg))
                continue;  // nothing can be delivered: reads may repeat
            if (++reads_[{memory_, index}] > kMaxReadsOfOneMessage) {
                Fail("stored message " + memory_ + " " + std::to_string(index) + " read " +
                     std::to_string(kMaxReadsOfOneMessage + 1) + " times in one connection");
            }
        }
    }

    tInput& input_;
    FakeSerialPort port_{kDevice};
    ScriptedPhone phone_{port_};
    std::deque<Bytes> sends_;
    std::deque<Bytes> buffers_;
    std::uint16_t capacity_ = 0;
    std::unique_ptr<tChnSMS, ChnDeleter> sms_;
    int steps_ = 0;
    std::size_t seen_ = 0;
    std::string memory_ = "SM";
    std::map<std::pair<std::string, int>, int> reads_;
    std::set<std::pair<std::string, int>> stored_;  // places stored as PDUs
};

}  // namespace
}  // namespace wirelab::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    wirelab::fuzz::RefuseRealLinks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return wirelab::fuzz::RunInput<wirelab::fuzz::tSmsRun>(data, size);
}
