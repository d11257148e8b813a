// One AT command job as a caller sees it through a layer that talks AT commands
// to a modem or phone: the record it hands over with ChSetBinParam, the steps it
// polls and the results it reads. Each layer numbers its own kinds of job.
#pragma once

#include <cstdint>
#include <string>

namespace wirelab {

struct tAtCmdBuff {
    std::uint16_t CmdKind = 0;
    std::int32_t DelayBefore = 0;  // ms after the start before anything is sent
    std::int32_t DelayAfter = 0;   // ms after sending before the answer is read
    std::int32_t TimeOut = 0;      // ms for the flow-control line and for each answer line
    std::string Cmd;
    std::string Answer;
};

// Steps of a running AT job, as a caller polling it sees them; Done means its
// result is ready.
enum class tAtStep : std::uint8_t {
    Start = 0,
    Delay = 1,  // waiting out DelayBefore
    FlowControl = 2,
    Send = 3,
    Sending = 4,
    DelayAfter = 5,
    Answer = 6,  // reading the answer, each line judged as it arrives
    Evaluate = 7,
    Done = 8,
};

// Outcome of one AT job. A layer matches only the answer texts it has: the
// modem OK, CONNECT, BUSY, NO CARRIER and ERROR, the SMS layer OK and ERROR.
enum class tAtResult : std::int32_t {
    // Never a job's outcome: what a machine sees that shares the layer's one job
    // with others and finds its own job replaced by another machine's.
    Replaced = -1,
    Ok = 0,               // the answer begins with the OK text, or the kind reads no answer
    Connect = 1,          // the answer begins with the CONNECT text
    NoLower = 2,          // there is no layer below to run the job on
    Busy = 10,            // the answer begins with the BUSY text
    Error = 12,           // the answer begins with the ERROR text
    NoCarrier = 13,       // the answer begins with the NO CARRIER text
    OtherLine = 19,       // an answer line that begins with none of the texts
    TooLong = 20,         // LF inside a line that no CR had ended, or a line over the cap
    SendError = 21,       // the layer below refused the send or a flush before it
    ReceiveError = 22,    // the layer below reported a receive error while reading
    ReceiveTimeOut = 23,  // no answer line within TimeOut
    SendTimeOut = 24,     // no flow-control line within TimeOut, or send not done within QAT
};

}  // namespace wirelab
