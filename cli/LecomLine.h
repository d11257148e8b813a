#pragma once
// LECOM records typed as lines, for the terminal over a LECOM stack.
//   master:  read CODE [SUBCODE]
//            write CODE [SUBCODE] TYPE VALUE
//   slave:   ack | nak | err
//            data CODE [SUBCODE] TYPE VALUE
// TYPE is real, byte, word, long, string or oktstr; numbers are decimal or
// hexadecimal after $ or 0x; a string is the rest of the line (escapes
// understood, 15 characters at most).

#include <optional>
#include <string>
#include <string_view>

#include "channels/lecom/LecomMsg.h"

namespace wirelab::cli {

class tLecomLines {
public:
    explicit tLecomLines(bool master) : master_(master) {}

    // The record of a line; nothing, with the reason in error, for a line that is none.
    std::optional<tLecomMsg> Record(std::string_view line, std::string& error);
    // How a received record reads.
    std::string Show(const tLecomMsg& msg) const;

    // The forms a line may take, for messages.
    const char* Forms() const;

private:
    bool master_;
    // ACK, NAK and Err carry the code of the last Data reply, as on the bench.
    tLecomMsg last_{};
};

}  // namespace wirelab::cli
