#include "bench/core/LineSettings.h"

#include "channels/core/Tokenizer.h"

namespace wirelab {

namespace {

constexpr const char* kNames[] = {"BD", "BIT", "PAR", "STO", "FLO"};
constexpr const char* kDefaults[] = {"9600", "8", "O", "1", "OFF"};

bool Separator(char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == '=';
}

// Keys every layer takes without a value.
bool TakesNoValue(const std::string& key) {
    return key == "|" || KeyIndex(key, "CNA|DON|NIL|") != 0;
}

// One key of the text and where its value stands.
struct tItem {
    std::string key;             // upper-cased as written
    std::size_t valueBegin = 0;  // where the value starts; == valueEnd when it has none
    std::size_t valueEnd = 0;
};

// Calls item for each key of the first layer; stops at the NAM= or TYP= of
// another layer. The end of that part of the text, where a key is added.
template <class Item>
std::size_t FirstLayer(std::string_view text, Item&& item) {
    tCmd cmd(text);
    bool named = false;
    std::size_t partEnd = 0;
    for (;;) {
        const std::string key = cmd.NextUpWord();
        if (key.empty()) break;
        const bool layerKey = KeyIndex(key, "NAM|TYP|") != 0;
        if (layerKey && named) return partEnd;
        named = named || layerKey;
        std::size_t begin = cmd.Position();
        while (begin < text.size() && Separator(text[begin])) ++begin;
        if (!TakesNoValue(key)) {
            if (begin < text.size() && text[begin] == '\'')
                cmd.NextQuoted();
            else
                cmd.NextWord();
        }
        const std::size_t end = TakesNoValue(key) ? begin : cmd.Position();
        item(tItem{key, begin, end});
        partEnd = end;
    }
    return text.size();
}

// As the layers match their keys: on the first three letters.
bool IsKey(const std::string& word, tLineKey key) {
    return KeyIndex(word, "BD |BIT|PAR|STO|FLO|") == static_cast<int>(key) + 1;
}

}  // namespace

const char* LineKeyName(tLineKey key) {
    return kNames[static_cast<int>(key)];
}

const char* LineKeyDefault(tLineKey key) {
    return kDefaults[static_cast<int>(key)];
}

std::optional<std::string> LineKeyValue(std::string_view text, tLineKey key) {
    std::optional<std::string> value;
    FirstLayer(text, [&](const tItem& item) {
        if (!value && IsKey(item.key, key))
            value =
                UpCase(std::string(text.substr(item.valueBegin, item.valueEnd - item.valueBegin)));
    });
    return value;
}

std::string WithLineKey(std::string_view text, tLineKey key, std::string_view value) {
    std::optional<tItem> found;
    const std::size_t partEnd = FirstLayer(text, [&](const tItem& item) {
        if (!found && IsKey(item.key, key)) found = item;
    });
    std::string result(text);
    if (found) return result.replace(found->valueBegin, found->valueEnd - found->valueBegin, value);
    const std::string added = std::string(" ") + LineKeyName(key) + "=" + std::string(value);
    return result.insert(partEnd, added);
}

}  // namespace wirelab
