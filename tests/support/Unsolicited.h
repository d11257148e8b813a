#pragma once
// Unsolicited lines (RING, +CMTI, +CREG ...) that a scripted device puts into
// its answer to a command, where a real one may: before the answer, after its
// first line (between a +CMGR: header and its PDU), before its final result
// code or the "> " prompt, or after it.

#include <string>
#include <vector>

namespace wirelab {

enum class tAnswerPlace { Before, AfterFirstLine, BeforeFinal, After };

class tUnsolicitedLines {
public:
    // line goes into the answer to the next command that begins with command
    // (compared in upper case), or into every such answer.
    void Add(std::string command, tAnswerPlace place, std::string line, bool everyTime = false);
    // The answer, lines of CR LF text CR LF, with the lines for command put in.
    std::string Into(const std::string& command, std::string answer);

private:
    struct tRule {
        std::string command;
        tAnswerPlace place;
        std::string line;
        bool everyTime;
    };

    std::vector<tRule> rules_;
};

}  // namespace wirelab
