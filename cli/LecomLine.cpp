#include "cli/LecomLine.h"

#include "channels/core/Tokenizer.h"
#include "text/LecomText.h"
#include "text/LecomWords.h"

namespace wirelab::cli {

namespace {

char ControlCharacter(const std::string& word) {
    if (word == "ACK") return static_cast<char>(lecom::ACK);
    if (word == "NAK") return static_cast<char>(lecom::NAK);
    if (word == "ERR") return '?';
    return 0;
}

}  // namespace

const char* tLecomLines::Forms() const {
    return master_ ? "read CODE [SUBCODE] | write CODE [SUBCODE] TYPE VALUE"
                   : "ack | nak | err | data CODE [SUBCODE] TYPE VALUE";
}

std::optional<tLecomMsg> tLecomLines::Record(std::string_view line, std::string& error) {
    const std::size_t start = std::min(line.find_first_not_of(' '), line.size());
    const std::size_t end = std::min(line.find(' ', start), line.size());
    const std::string_view raw = line.substr(start, end - start);
    const std::string_view rest = line.substr(end);
    const std::string command = UpCase(raw);
    tLecomMsg msg{};
    const auto refused = [&error](std::optional<std::string> why) {
        if (why) error = std::move(*why);
        return why.has_value();
    };
    if (master_ && command == "READ") {
        if (refused(ReadLecomCode(rest, raw, msg))) return std::nullopt;
        msg.Kind = lkRead;
        return msg;
    }
    if (master_ && command == "WRITE") {
        if (refused(ReadLecomValue(rest, raw, msg))) return std::nullopt;
        return msg;
    }
    if (!master_ && ControlCharacter(command) != 0 && rest.find_first_not_of(' ') == rest.npos) {
        msg = last_;
        msg.Kind = lkRead;
        msg.ValType = lvString;
        msg.StrVal.Assign(std::string(1, ControlCharacter(command)));
        return msg;
    }
    if (!master_ && command == "DATA") {
        if (refused(ReadLecomValue(rest, raw, msg))) return std::nullopt;
        last_ = msg;
        return msg;
    }
    error = std::string("a ") + (master_ ? "master" : "slave") + " sends " + Forms();
    return std::nullopt;
}

std::string tLecomLines::Show(const tLecomMsg& msg) const {
    return master_ ? LecomMasterLine(msg) : LecomSlaveLine(msg);
}

}  // namespace wirelab::cli
