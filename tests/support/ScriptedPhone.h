#pragma once
// A GSM phone in PDU mode as the SMS layer meets it on a fake serial port:
// it echoes what it gets, answers the GSM 07.05/07.07 commands the layer
// sends, keeps messages in the memories SM and ME, and takes PDUs after the
// "> " prompt (ESC cancels one being entered). A test can refuse commands,
// hold an answer back, or make the phone fall silent. It sits on a fake serial
// port, or on any line that takes its answers (a pseudo-terminal's master, for
// a program in a child process).
//
// As a phone in the field it can talk at the line rate (Pace, then Poll after
// every tTimer::TickAll()), put unsolicited lines into its answers or between
// them, answer in lower case and switch its echo off.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "channels/core/Timer.h"
#include "tests/support/FakeSerialPort.h"
#include "tests/support/PacedLine.h"
#include "tests/support/Unsolicited.h"

namespace wirelab {

class ScriptedPhone {
public:
    // Attaches to the port: what the layer writes reaches the phone, and the
    // phone's answers are fed back at once.
    explicit ScriptedPhone(FakeSerialPort& port);
    // Answers go to answer; what the layer writes is handed to Take.
    explicit ScriptedPhone(std::function<void(std::string_view)> answer);

    // Bytes the layer wrote, as they reach the phone.
    void Take(std::span<const std::uint8_t> bytes);

    // --- how it talks ---
    // Its answers at the pace given, and on a fake port what the layer writes
    // at the pace given for it; both instant until set.
    void Pace(tLinePace answers, tLinePace commands = {});
    // Both ways at the rate.
    void SetLineRate(std::uint32_t baud) { Pace(tLinePace::Baud(baud), tLinePace::Baud(baud)); }
    // The clock of the pace, in ms: the stopwatch unless set.
    void SetClock(std::function<std::int64_t()> now) { now_ = std::move(now); }
    // What the line has carried since the last poll goes on.
    void Poll();
    // An unsolicited line now, between answers.
    void Say(const std::string& line);
    // Unsolicited lines put into the answers to commands.
    tUnsolicitedLines unsolicited;

    // --- what the phone is ---
    bool echo = true;                // ATE0 and ATE1 switch it
    bool lowerCase = false;          // answers in lower case
    std::string pinState = "READY";  // "READY", "SIM PIN" or "SIM PUK"
    std::string pin = "8052";        // the SIM's PIN
    std::string puk = "87654321";    // the SIM's PUK
    std::string manufacturer = "ACME";
    std::string model = "+CGMM: GSM1";          // the model line as the phone writes it
    std::string wrongSecret = "\r\nERROR\r\n";  // the answer to a wrong PIN or PUK
    bool refusePduMode = false;
    bool silent = false;
    std::set<std::string> refused;  // commands answered ERROR
    std::string holdAnswerOf;       // the answer to this command waits for Release()
    std::string afterPdu = "\r\n+CMGS: 7\r\n\r\nOK\r\n";  // the verdict on a sent PDU
    std::string report;  // when set, the line answered to AT+CPMS? instead of the real one
    std::string afterEscape = "\r\nOK\r\n";  // the answer to ESC while a PDU is entered

    // Stores a message (the TPDU in hexadecimal) at an index of a memory, as
    // received through the service centre sc.
    void Store(const std::string& memory, int index, const std::string& tpdu,
               const std::string& sc = "07919471001090F9");
    // The line the phone answers to AT+CMGR for that index instead of the PDU.
    void StoreRaw(const std::string& memory, int index, const std::string& header,
                  const std::string& line);
    bool Holds(const std::string& memory, int index) const;

    // Answers held back so far go out now.
    void Release();

    // --- what the phone saw ---
    std::vector<std::string> commands;  // every command line, without its CR
    std::vector<std::string> pdus;      // every PDU taken after the prompt, without Ctrl-Z
    int cancelled = 0;                  // PDUs cancelled by ESC
    bool AwaitsPdu() const { return inPdu_; }
    int Count(std::string_view command) const;

private:
    struct tStored {
        std::string header, line;
    };

    void Command(const std::string& line);
    std::string AnswerTo(const std::string& line);
    std::string ReadMessage(int index) const;
    std::string Report() const;
    void Out(const std::string& text, bool held);
    void Escape();

    std::function<void(std::string_view)> answer_;
    FakeSerialPort* port_ = nullptr;
    tTimer clock_;
    std::function<std::int64_t()> now_;
    tPacedBytes out_;
    std::string line_;
    bool inPdu_ = false;
    std::string selected_ = "SM";
    std::map<std::string, std::map<int, tStored>> memories_{{"SM", {}}, {"ME", {}}};
    std::string held_;
};

}  // namespace wirelab
