#pragma once
// A GSM phone in PDU mode as the SMS layer meets it on a fake serial port:
// it echoes what it gets, answers the GSM 07.05/07.07 commands the layer
// sends, keeps messages in the memories SM and ME, and takes PDUs after the
// "> " prompt. A test can refuse commands, hold an answer back, or make the
// phone fall silent. It sits on a fake serial port, or on any line that takes
// its answers (a pseudo-terminal's master, for a program in a child process).

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/FakeSerialPort.h"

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

    // --- what the phone is ---
    bool echo = true;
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

    std::function<void(std::string_view)> answer_;
    std::string line_;
    bool inPdu_ = false;
    std::string selected_ = "SM";
    std::map<std::string, std::map<int, tStored>> memories_{{"SM", {}}, {"ME", {}}};
    std::string held_;
};

}  // namespace wirelab
