// What the serial port layer and the network port layer share about a serial
// line: the readers and texts of its keys, its numbered parameters and the
// texts of its line errors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "channels/core/Tokenizer.h"
#include "channels/serial/SerialPort.h"

namespace wirelab {

// Numbered parameters (ChSetBinParam / ChGetBinParam with the class of the
// layer). Set values use 1 for a raised line; the keys DTR and RTS use ON for a
// cleared one.
// set: DTR from bit 0, RTS from bit 1; get: the modem status byte (kModemCTS ...)
inline constexpr std::uint16_t bpModemLines = 0x101;
inline constexpr std::uint16_t bpDTR = 0x102;  // set only: DTR from bit 0
inline constexpr std::uint16_t bpRTS = 0x103;  // set only: RTS from bit 0
inline constexpr std::uint16_t bpCTS = 0x106;  // get only: 1 if CTS is on
inline constexpr std::uint16_t bpDSR = 0x107;  // get only: 1 if DSR is on
inline constexpr std::uint16_t bpRI = 0x108;   // get only: 1 if the ring indicator is on
inline constexpr std::uint16_t bpDCD = 0x109;  // get only: 1 if the receive line signal is detected
// set: a break of value ms (1..kMaxBreakMs) once the output sent before it is
// on the line; the send side is busy until it ends. get: 1 while a break
// waits or is on.
inline constexpr std::uint16_t bpBreak = 0x110;
inline constexpr std::int32_t kMaxBreakMs = 10000;

// The largest layer buffer (key LRB).
inline constexpr std::int32_t kMaxLayerBuffer = 32767;

// The line keys BD BIT PAR STO DTR RTS, with their defaults: what a layer
// sets its line to when it connects.
struct tLineKeys {
    // The key table of the line keys, in the form of KeyIndex.
    static constexpr std::string_view kKeys = "BD |BIT|PAR|STO|DTR|RTS|FLO|";

    tLineSettings line{9600, 8, tParity::Odd, 1, tFlowControl::None};
    bool dtrKeyOn = false;  // ON clears DTR at connect
    bool rtsKeyOn = true;   // ON clears RTS at connect

    // Reads the value of key if it is one of the line keys: true applied,
    // false refused (the old setting stays), nullopt another key.
    std::optional<bool> Read(const std::string& key, tCmd& cmd);
    // " BD=9600 BIT=8 PAR=O STO=1"
    std::string FramingText() const;
    // " DTR=OFF RTS=ON", then " FLO=RTSCTS" or " FLO=XONXOFF" when flow control is on
    std::string LinesText() const;
    // What RTS is at connect: under RTS/CTS flow control it is raised for the
    // driver to take over, whatever the RTS key says.
    bool RtsRaisedAtConnect() const;
};

// "OFF", "RTSCTS", "XONXOFF": the values of the key FLO.
const char* FlowControlText(tFlowControl flow);

// "OverRun ", "Parity Error ", "Framing Error", "Break Interrupt " for the
// bits that are set, in that order and a blank apart; "" for none of them.
std::string LineErrorText(std::uint32_t bits);

// Whether a numbered break asks for a duration the layers take.
bool BreakDurationValid(std::intptr_t ms);

// The numbered line parameter a set asks for; None for any other number.
enum class tLineSet { None, BothLines, Dtr, Rts };
tLineSet LineSetOf(std::uint16_t number);

// Drives the lines that set asks for from value (bit 0 DTR, bit 1 RTS with
// BothLines, bit 0 otherwise) through dtr(bool) and rts(bool); both lines are
// driven even when the first fails. False when a line could not be driven.
template <class Dtr, class Rts>
bool DriveLines(tLineSet set, std::intptr_t value, Dtr dtr, Rts rts) {
    switch (set) {
        case tLineSet::BothLines: {
            const bool dtrDone = dtr((value & 1) != 0);
            return rts((value & 2) != 0) && dtrDone;
        }
        case tLineSet::Dtr:
            return dtr((value & 1) != 0);
        case tLineSet::Rts:
            return rts((value & 1) != 0);
        case tLineSet::None:
            break;
    }
    return false;
}

// Whether number is one of the modem-status queries (bpModemLines, bpCTS ...
// bpDCD), and its answer from the modem status byte.
bool IsModemQuery(std::uint16_t number);
std::uint32_t ModemQueryValue(std::uint16_t number, std::uint8_t bits);

}  // namespace wirelab
