#include "bench/core/DeviceParam.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "channels/core/Tokenizer.h"

namespace wirelab {

namespace {

// The tokenizer's separators: control characters, the blank and "=".
bool IsSeparator(char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == '=';
}

// One word of a parameter text, or a quoted value with its quotes ('' inside
// stands for one quote).
struct tToken {
    std::size_t begin;
    std::size_t end;
    std::string text;  // upper-cased word, or the value inside the quotes
};

std::vector<tToken> Tokens(std::string_view text) {
    std::vector<tToken> tokens;
    std::size_t at = 0;
    while (at < text.size()) {
        if (IsSeparator(text[at])) {
            ++at;
            continue;
        }
        tToken token{at, at, {}};
        if (text[at] == '\'') {
            ++at;
            while (at < text.size()) {
                if (text[at] == '\'' && (at + 1 >= text.size() || text[at + 1] != '\'')) break;
                if (text[at] == '\'') ++at;  // the first of a doubled quote
                token.text += text[at++];
            }
            at = std::min(at + 1, text.size());
        } else {
            while (at < text.size() && !IsSeparator(text[at])) ++at;
            token.text = UpCase(text.substr(token.begin, at - token.begin));
        }
        token.end = at;
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// A key and the token after it, as the layer reads its keys.
struct tItem {
    std::string key;
    std::string value;
    std::size_t begin;
    std::size_t end;
};

std::vector<tItem> Items(std::string_view text) {
    const std::vector<tToken> tokens = Tokens(text);
    std::vector<tItem> items;
    for (std::size_t i = 0; i < tokens.size(); i += 2) {
        const bool valued = i + 1 < tokens.size();
        items.push_back({tokens[i].text, valued ? tokens[i + 1].text : std::string(),
                         tokens[i].begin, valued ? tokens[i + 1].end : tokens[i].end});
    }
    return items;
}

const tItem* Find(const std::vector<tItem>& items, std::string_view key) {
    for (const tItem& item : items) {
        if (item.key == key) return &item;
    }
    return nullptr;
}

bool NamesDevice(const tItem& item) {
    return item.key == "DEV" || item.key == "COM" || item.key == "ADD";
}

}  // namespace

std::optional<std::string> WithDevice(std::string_view text, std::string_view path,
                                      std::string& result) {
    if (path.empty()) return "the path is empty";
    if (path.size() > kQuotedLength)
        return "the path is longer than " + std::to_string(kQuotedLength) + " characters";
    for (const char c : path) {
        if (static_cast<unsigned char>(c) < ' ') return "the path holds a control character";
    }
    const std::string device = "DEV=" + Quoted(path);

    const std::vector<tItem> items = Items(text);
    result.clear();
    std::size_t copied = 0;
    bool placed = false;
    for (const tItem& item : items) {
        if (!NamesDevice(item)) continue;
        // A dropped item takes the blanks before it along.
        std::size_t cut = item.begin;
        if (placed) {
            while (cut > copied && text[cut - 1] == ' ') --cut;
        }
        result += text.substr(copied, cut - copied);
        if (!placed) result += device;
        placed = true;
        copied = item.end;
    }
    result += text.substr(copied);
    if (placed) return std::nullopt;
    if (!items.empty() && items.front().key == "NAM") {
        result = std::string(text.substr(0, items.front().end)) + " " + device +
                 std::string(text.substr(items.front().end));
    } else {
        result = std::string(text);
        if (!result.empty() && result.back() != ' ') result += ' ';
        result += device;
    }
    return std::nullopt;
}

std::string ComDeviceOf(std::string_view text) {
    const std::vector<tItem> items = Items(text);
    if (const tItem* dev = Find(items, "DEV")) return dev->value;
    const tItem* com = Find(items, "COM");
    if (com == nullptr || com->value.empty()) return "";
    std::int32_t number = 0;
    bool error = true;
    tCmd(com->value).NextInt(number, error);
    if (error || number < 1) return "";
    return "/dev/ttyS" + IntText(number - 1);
}

bool ComLineRaised(std::string_view text, std::string_view key) {
    return ParamValue(text, key) == "OFF";
}

std::optional<std::string> ParamValue(std::string_view text, std::string_view key) {
    const std::vector<tItem> items = Items(text);
    const tItem* item = Find(items, key);
    if (item == nullptr) return std::nullopt;
    return item->value;
}

}  // namespace wirelab
