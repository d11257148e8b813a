// Exchanges recorded through the spy and read back by the decoders: what the
// layers sent is what the decoders find in the record.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "channels/decode/LinkDecoder.h"
#include "channels/lecom/ChnLecom.h"
#include "channels/modem/ChnMod2.h"
#include "channels/serial/SerialPort.h"
#include "tests/channels/lecom/LecomRecords.h"
#include "tests/channels/spy/SpyFixture.h"
#include "tests/support/FakeSerialPort.h"
#include "tests/support/HayesModem.h"
#include "tests/support/PollUntil.h"
#include "tests/support/SimLine.h"

namespace wirelab {
namespace {

using namespace lecomtest;
using test::Bytes;
using test::SpyRig;

// Every item a record gives, after the whole record went through the decoders.
std::vector<tLinkItem> DecodeRecord(const std::vector<tRecordLine>& record, tDecoderKind fromA,
                                    tDecoderKind fromB) {
    tLinkDecoder decoder(fromA, fromB);
    EXPECT_EQ(decoder.Failure(), "");
    for (const tRecordLine& line : record) decoder.Line(line);
    decoder.Finish();
    return decoder.Take();
}

Bytes BytesOfSide(const std::vector<tLinkItem>& items, tSide side) {
    Bytes bytes;
    for (const tLinkItem& item : items) {
        if (item.side == side)
            bytes.insert(bytes.end(), item.decoded.bytes.begin(), item.decoded.bytes.end());
    }
    return bytes;
}

// A LECOM stack over the simulated line, with its record buffer.
struct LecomNode {
    explicit LecomNode(const std::string& params) {
        layer->ChSetParam(params);
        EXPECT_EQ(layer->ChResult(), 0) << params;
        layer->ChReceiveBuffer(buffer, sizeof buffer);
        layer->ChOpen();
        layer->ChConnect();
        EXPECT_EQ(layer->ChState(), kStateConnected);
    }
    void Send(const tLecomMsg& msg) {
        layer->ChSend(&msg, 0);
        EXPECT_EQ(layer->ChSendResult(), 0);
    }
    bool Received(tLecomMsg& msg) {
        if (layer->ChReceiveReady() != 0) return false;
        std::memcpy(&msg, buffer, sizeof msg);
        std::uint16_t length = 0;
        layer->ChReceive(length);
        return true;
    }
    std::unique_ptr<tChnLecom, ChnDeleter> layer{new tChnLecom};
    alignas(tLecomMsg) std::uint8_t buffer[32] = {};
};

tLecomMsg RandomRequest(std::mt19937& random) {
    const auto code = static_cast<std::uint16_t>(random() % (kLecomMaxCode + 1));
    const auto sub = static_cast<std::uint8_t>(random());
    switch (random() % 6) {
        case 0:
            return Extended(Msg(code, lkRead), sub);
        case 1:
            return Extended(WithCode(Real(static_cast<double>(random() % 20000) / 8 - 1000), code),
                            sub);
        case 2:
            return Extended(WithCode(Byte(static_cast<std::uint8_t>(random())), code), sub);
        case 3:
            return Extended(WithCode(Long(static_cast<std::int32_t>(random())), code), sub);
        case 4:
            return Extended(
                WithCode(Str(std::string(random() % 16, static_cast<char>('a' + random() % 26))),
                         code),
                sub);
        default:
            return Extended(
                WithCode(Long(static_cast<std::int32_t>(random() % 100000), lvOktStr), code), sub);
    }
}

tLecomMsg RandomReply(std::mt19937& random, const tLecomMsg& request) {
    switch (random() % 5) {
        case 0:
            return Control(ACK);
        case 1:
            return Control(NAK);
        case 2:
            return Extended(WithCode(Control('?'), request.Code), request.SubCode);
        case 3:
            return Extended(WithCode(Control(EOT), request.Code), request.SubCode);
        default:
            return Extended(WithCode(Word(static_cast<std::uint16_t>(random())), request.Code),
                            request.SubCode);
    }
}

struct SpyCapture : RegistryFixture {};

// A master and a slave, each on its own simulated line, the spy between them: 200
// requests and their replies, then the record read by a LECOM decoder each way.
TEST_F(SpyCapture, ALecomExchangeReadsBackAsTheRecordsSent) {
    test::SimLine left;
    test::SimLine right;
    LecomNode master("NAM=LECOM NOD=1 DNO=2 SCD=ON LSB=1000 MAS=MASTER | " + left.Params('A'));
    LecomNode slave("NAM=LECOM NOD=2 DNO=1 SCD=ON LSB=1000 MAS=SLAVE | " + right.Params('B'));
    SpyRig rig(left.Params('B'), right.Params('A'));
    std::mt19937 random(2604);
    std::vector<tLecomMsg> requests;
    std::vector<tLecomMsg> replies;
    for (int n = 0; n < 200; ++n) {
        requests.push_back(RandomRequest(random));
        master.Send(requests.back());
        rig.spy.Poll();
        tLecomMsg got{};
        ASSERT_TRUE(slave.Received(got)) << n;
        replies.push_back(RandomReply(random, got));
        slave.Send(replies.back());
        rig.spy.Poll();
        ASSERT_TRUE(master.Received(got)) << n;
    }
    const std::vector<tLinkItem> items =
        DecodeRecord(rig.record, tDecoderKind::Lecom, tDecoderKind::Lecom);
    EXPECT_EQ(BytesOfSide(items, tSide::A), rig.From(tSide::A)) << "every byte once";
    EXPECT_EQ(BytesOfSide(items, tSide::B), rig.From(tSide::B));
    std::vector<tLecomTelegram> fromMaster;
    std::vector<tLecomTelegram> fromSlave;
    for (const tLinkItem& item : items) {
        const auto* telegram = std::get_if<tLecomTelegram>(&item.decoded.what);
        ASSERT_NE(telegram, nullptr)
            << "a byte outside a telegram: " << ::testing::PrintToString(item.decoded.bytes)
            << " from " << SideLetter(item.side) << " after " << fromMaster.size() << " requests";
        (item.side == tSide::A ? fromMaster : fromSlave).push_back(*telegram);
    }
    ASSERT_EQ(fromMaster.size(), requests.size());
    ASSERT_EQ(fromSlave.size(), replies.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(fromMaster[i].request);
        EXPECT_EQ(fromMaster[i].node, 2);
        tLecomMsg request = requests[i];
        if (request.Kind == lkRead) request.ValType = kAnyType;
        ExpectSameRecord(fromMaster[i].record, request);
        EXPECT_EQ(fromMaster[i].bcc, request.Kind == lkWrite ? tCheck::Good : tCheck::None);
        EXPECT_FALSE(fromSlave[i].request);
        ExpectSameRecord(fromSlave[i].record, replies[i]);
        EXPECT_EQ(fromSlave[i].fault, "");
    }
}

// The modem's carrier detect reaches the terminal by its own wire, as it does
// beside a spy that joins the data lines only.
struct CarrierMod2 : tChnMod2 {
    explicit CarrierMod2(const tHayesModem& modem) : modem(modem) {}
    std::uint8_t ChHWModemStatus() override {
        return static_cast<std::uint8_t>(kModemCTS | kModemDSR | (modem.Carrier() ? kModemDCD : 0));
    }
    const tHayesModem& modem;
};

struct Line {
    tSide side;
    tAtKind kind;
    std::string text;
    std::string command;
    bool operator==(const Line&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Line& l) {
    return out << SideLetter(l.side) << " " << static_cast<int>(l.kind) << " '" << l.text << "' ("
               << l.command << ")";
}

// The modem layer dials a scripted modem through the spy, sends, and hangs up by
// escape and ATH; the record reads back as that dialogue.
TEST_F(SpyCapture, AModemSessionReadsBackAsItsDialogue) {
    FakeSerialPort port("spy-capture-modem");
    tHayesModem modem(port);
    modem.SetGuardTime(500);
    modem.ScriptDial({{"CONNECT 9600", 200}});
    test::SimLine left;
    std::unique_ptr<CarrierMod2, ChnDeleter> terminal(new CarrierMod2(modem));
    terminal->ChSetParam(
        "NAM=MOD2 MAS=MASTER HWI=OFF HWH=OFF I1S='ATZ' I2S='ATL1M3' I3S='ATS0=1' PNS='ATD' "
        "PNN='5550100' REP=1 DES=600 DI1=500 | " +
        left.Params('A'));
    ASSERT_EQ(terminal->ChResult(), 0);
    SpyRig rig(left.Params('B'), "NAM=COM DEV='spy-capture-modem' BD=9600 LRB=1000");
    const auto step = [&] {
        tTimer::TickAll();
        modem.Poll();
        rig.spy.Poll();
        terminal->ChState();
        terminal->ChSendReady();
    };
    terminal->ChOpen();
    terminal->ChConnect();
    ASSERT_TRUE(PollUntil([&] { return terminal->ChState() == kStateConnected; }, step,
                          tBound::Stopwatch(60000)));
    terminal->ChSend("hello", 5);
    ASSERT_TRUE(
        PollUntil([&] { return terminal->ChSendReady() == 0; }, step, tBound::Stopwatch(5000)));
    step();
    EXPECT_EQ(modem.TakeLineData(), "hello");
    terminal->ChDisConnect();
    ASSERT_TRUE(PollUntil([&] { return terminal->ChState() == kStateOpen; }, step,
                          tBound::Stopwatch(60000)));
    EXPECT_EQ(modem.Escapes(), 1);

    std::vector<Line> lines;
    const std::vector<tLinkItem> items =
        DecodeRecord(rig.record, tDecoderKind::At, tDecoderKind::At);
    EXPECT_EQ(BytesOfSide(items, tSide::A), rig.From(tSide::A));
    EXPECT_EQ(BytesOfSide(items, tSide::B), rig.From(tSide::B));
    for (const tLinkItem& item : items) {
        const auto* at = std::get_if<tAtItem>(&item.decoded.what);
        ASSERT_NE(at, nullptr) << "every byte in a line or the call's data";
        if (at->kind != tAtKind::Echo)
            lines.push_back({item.side, at->kind, at->text, at->command});
    }
    const std::vector<Line> want{
        {tSide::A, tAtKind::Command, "ATZ", ""},
        {tSide::B, tAtKind::Result, "OK", "ATZ"},
        {tSide::A, tAtKind::Command, "ATL1M3", ""},
        {tSide::B, tAtKind::Result, "OK", "ATL1M3"},
        {tSide::A, tAtKind::Command, "ATS0=1", ""},
        {tSide::B, tAtKind::Result, "OK", "ATS0=1"},
        {tSide::A, tAtKind::Command, "ATD5550100", ""},
        {tSide::B, tAtKind::Result, "CONNECT 9600", "ATD5550100"},
        {tSide::A, tAtKind::Data, "", ""},
        {tSide::A, tAtKind::Escape, "+++", ""},
        {tSide::B, tAtKind::Result, "OK", "+++"},
        {tSide::A, tAtKind::Command, "ATH", ""},
        {tSide::B, tAtKind::Result, "OK", "ATH"},
    };
    EXPECT_EQ(lines, want);
}

}  // namespace
}  // namespace wirelab
