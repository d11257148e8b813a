#pragma once
// term --log: what arrives (and, when asked, what goes) written to a file as
// the bench's capture writes it: the raw bytes, or lines with the time of day
// in term's data format (a line of a byte stream ends after LF or a gap, a
// message is a line, a sent one marked "TX "), the program's own messages
// among them. A thread of the capture writes, so a slow disk never holds up
// the stacks.

#include <cstdint>
#include <span>
#include <string>

#include "bench/core/ChannelDisplay.h"
#include "text/ByteText.h"

namespace wirelab::cli {

struct tLogOptions {
    std::string path;  // "" for no log
    tCaptureMode mode = tCaptureMode::Raw;
    bool withSent = false;
    tDataFormat format = tDataFormat::Ascii;
    int gapMs = 100;
};

class tTermLog {
public:
    tTermLog();
    // Creates or empties the file; "" when the log runs (or none is asked
    // for), otherwise why not ("/x/y: No such file or directory").
    std::string Start(const tLogOptions& options);

    // A chunk of a byte stream, or one message of a packet stack.
    void Received(std::span<const std::uint8_t> data, bool message);
    // A record shown as text (LECOM).
    void ReceivedText(const std::string& text);
    void Sent(std::span<const std::uint8_t> data);
    void SentText(const std::string& text);
    // A message of the program (an error a layer reported, a change of the
    // modem lines), as a line of its own in a log of lines.
    void Note(const std::string& text);

    // Ends a line after the gap. Why the log stopped by itself, once ("" while
    // it runs).
    std::string Poll();
    // Writes what waits and closes the file.
    void Finish();

private:
    tChannelDisplay display_;
};

}  // namespace wirelab::cli
