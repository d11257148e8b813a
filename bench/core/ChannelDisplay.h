#pragma once
// What a channel shows and keeps of its traffic: the rows of its list (time
// stamped, raw data broken into lines by the line break rule, sent messages
// echoed when asked) and the capture to a file. The controller hands over
// what it received, sent or has to say; the list is one of its view elements.

#include <cstddef>
#include <cstdint>
#include <string>

#include "bench/core/Capture.h"
#include "bench/core/LineAssembler.h"
#include "bench/core/LineFormat.h"

namespace wirelab {

class ILineList;

class tChannelDisplay {
public:
    explicit tChannelDisplay(ILineList* list);
    tChannelDisplay(const tChannelDisplay&) = delete;
    tChannelDisplay& operator=(const tChannelDisplay&) = delete;

    // A line of the bench (an error, a warning), shown as it is.
    void Note(const std::string& text);
    // Raw data of one read; shown is false while the display is stopped (the
    // data then reaches only a raw capture).
    void Received(const std::uint8_t* data, std::size_t length, bool shown);
    // One whole message of a protocol stack: one row of raw data.
    void ReceivedMessage(const std::uint8_t* data, std::size_t length, bool shown);
    // A received record shown as text (LECOM).
    void ReceivedText(const std::string& text, bool shown);
    // A message that went out; shown only with the echo option, captured with sent data.
    void Sent(const std::uint8_t* data, std::size_t length);
    void SentText(const std::string& text);

    // Empties the list.
    void Clear();
    // Every tick: the gap rule, what the capture collected goes to its writer in
    // one hand-over, and a capture that stopped by itself is told.
    void Tick();
    // The connection ended: a line still waiting for its end is shown.
    void Flush();
    // The channel is finished: the capture is written out and closed.
    void Finished();

    tCapture& Capture() { return capture_; }

private:
    void AddRow(tListRow row, const tInstant& began);
    void Show(const tListRow& row);

    ILineList* list_;
    tLineAssembler assembler_;
    // Shows a row of raw data the assembler finished.
    const tLineAssembler::tEmit emitReceived_;
    tCapture capture_;
    std::int64_t lastRowUs_ = -1;
};

}  // namespace wirelab
