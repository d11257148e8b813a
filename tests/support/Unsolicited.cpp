#include "tests/support/Unsolicited.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace wirelab {

namespace {

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Where a line goes into an answer of CR LF text CR LF lines ("\r\n> " for
// the prompt).
std::size_t PlaceIn(const std::string& answer, tAnswerPlace place) {
    switch (place) {
        case tAnswerPlace::Before:
            return 0;
        case tAnswerPlace::AfterFirstLine: {
            const std::size_t text = answer.find_first_not_of("\r\n");
            const std::size_t end = answer.find("\r\n", text == std::string::npos ? 0 : text);
            return end == std::string::npos ? answer.size() : end + 2;
        }
        case tAnswerPlace::BeforeFinal: {
            const std::size_t last = answer.ends_with("\r\n") ? answer.size() - 2 : answer.size();
            const std::size_t start = answer.rfind("\r\n", last == 0 ? 0 : last - 1);
            return start == std::string::npos ? 0 : start;
        }
        case tAnswerPlace::After:
            break;
    }
    return answer.size();
}

}  // namespace

void tUnsolicitedLines::Add(std::string command, tAnswerPlace place, std::string line,
                            bool everyTime) {
    rules_.push_back({Upper(std::move(command)), place, std::move(line), everyTime});
}

std::string tUnsolicitedLines::Into(const std::string& command, std::string answer) {
    const std::string upper = Upper(command);
    // Later places first, so that the earlier ones are found where they were.
    for (const tAnswerPlace place : {tAnswerPlace::After, tAnswerPlace::BeforeFinal,
                                     tAnswerPlace::AfterFirstLine, tAnswerPlace::Before}) {
        for (const tRule& rule : rules_) {
            if (rule.place != place || !upper.starts_with(rule.command)) continue;
            answer.insert(PlaceIn(answer, place), "\r\n" + rule.line + "\r\n");
        }
    }
    std::erase_if(rules_, [&](const tRule& rule) {
        return !rule.everyTime && upper.starts_with(rule.command);
    });
    return answer;
}

}  // namespace wirelab
