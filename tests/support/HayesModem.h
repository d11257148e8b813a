// A scripted Hayes modem on a FakeSerialPort: it echoes and answers AT
// commands, dials and takes calls, raises and drops carrier detect, hangs up
// on a DTR drop and on "+++" between guard times followed by ATH, and two of
// them can be joined into one telephone line. Time is the stopwatch's: call
// Poll() after every tTimer::TickAll(). As a modem in the field it can talk at
// the line rate and put unsolicited lines (RING) into its answers or between
// them.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "channels/core/Timer.h"
#include "tests/support/FakeSerialPort.h"
#include "tests/support/PacedLine.h"
#include "tests/support/Unsolicited.h"

namespace wirelab {

class tHayesModem {
public:
    // One answer line (sent as CR LF text CR LF) after a delay in ms.
    struct tReply {
        std::string text;
        std::int32_t delay = 0;
    };
    using tReplies = std::vector<tReply>;  // empty: the modem stays silent

    explicit tHayesModem(FakeSerialPort& port);
    ~tHayesModem();
    tHayesModem(const tHayesModem&) = delete;
    tHayesModem& operator=(const tHayesModem&) = delete;

    // The stored profile's echo, in force now and after every ATZ.
    void SetEcho(bool on);
    void SetGuardTime(std::int32_t ms) { guard_ = ms; }
    // CONNECT without carrier detect when false.
    void SetCarrierOnConnect(bool on) { carrierOnConnect_ = on; }
    // Answers to one command line (upper case, without AT prefix cut off).
    void Script(const std::string& command, tReplies replies) {
        scripts_[command] = std::move(replies);
    }
    // Answers to the next ATD, one entry per dial in order; a reply that
    // begins with CONNECT puts the modem on line. Without an entry a joined
    // modem calls its peer; otherwise it stays silent.
    void ScriptDial(tReplies replies) { dials_.push_back(std::move(replies)); }
    // The two modems share one telephone line.
    void Join(tHayesModem& peer);

    // What it says (and, on line, what the far end sends) at the pace given,
    // what the layer writes at the pace given for it; both instant until set.
    void Pace(tLinePace answers, tLinePace commands = {});
    void SetLineRate(std::uint32_t baud) { Pace(tLinePace::Baud(baud), tLinePace::Baud(baud)); }
    // An unsolicited line now.
    void Unsolicited(const std::string& text) { Say(text); }
    // Unsolicited lines put into the answers to commands.
    tUnsolicitedLines unsolicited;

    // Sends due replies and ends an escape whose after-guard has passed.
    void Poll();
    // The line drops: carrier off here and at the peer, both say NO CARRIER.
    void DropLine();

    bool OnLine() const { return online_; }
    bool Carrier() const { return carrier_; }
    std::int32_t AutoAnswer() const { return autoAnswer_; }
    // Command lines as the modem read them, in order.
    const std::vector<std::string>& Commands() const { return commands_; }
    int Escapes() const { return escapes_; }
    int DtrHangUps() const { return dtrHangUps_; }
    int Dials() const;
    // Data that reached the line while on line with no peer joined.
    std::string TakeLineData();

private:
    struct tPending {
        std::int32_t due;
        std::string text;
    };

    std::int32_t Now() const { return clock_.Count(); }
    void Written(std::span<const std::uint8_t> block);
    void ControlLines(bool dtr, bool rts);
    void CommandByte(char byte);
    void OnLineByte(char byte);
    void Execute(const std::string& line);
    bool RunBuiltIn(const std::string& command);
    void Dial(const std::string& command);
    bool Ring();
    void Queue(const tReplies& replies, const std::string& command = {});
    void Say(const std::string& text);
    void Out(std::string_view bytes) { out_.Put(bytes, Now()); }
    void GoOnLine();
    void HangUp();
    void LoseLine();

    FakeSerialPort& port_;
    tTimer clock_;
    tPacedBytes out_;
    tHayesModem* peer_ = nullptr;
    bool profileEcho_ = true;
    bool echo_ = true;
    std::int32_t guard_ = 1000;
    bool carrierOnConnect_ = true;
    std::int32_t autoAnswer_ = 0;
    bool online_ = false;
    bool carrier_ = false;
    bool dtr_ = false;
    std::string line_;
    std::map<std::string, tReplies> scripts_;
    std::deque<tReplies> dials_;
    std::deque<tPending> pending_;
    std::int32_t lastByteAt_ = -1000000;
    int pluses_ = 0;
    std::vector<std::string> commands_;
    int escapes_ = 0;
    int dtrHangUps_ = 0;
    std::string lineData_;
};

}  // namespace wirelab
