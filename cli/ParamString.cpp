#include "cli/ParamString.h"

#include <vector>

#include "channels/core/Tokenizer.h"
#include "channels/stack/Stack.h"

namespace wirelab::cli {

namespace {

// Where each word begins, read with the layers' own tokenizer.
std::vector<std::size_t> WordStarts(const std::string& text) {
    std::vector<std::size_t> starts;
    tCmd cmd(text);
    while (true) {
        tCmd probe = cmd;
        const std::size_t start = text.size() - probe.RestText().size();
        if (cmd.NextWord().empty()) break;
        starts.push_back(start);
    }
    return starts;
}

struct tKeyHint {
    const char* layer;
    const char* key;
    const char* hint;
};

// COM n names the legacy ports only; any other device goes by its path.
constexpr tKeyHint kKeyHints[] = {
    {"COM", "COM", "COM takes 1 to 8 (COM1 is /dev/ttyS0); name any other device by DEV='path'"},
};

std::string HintOf(tChnResult code, const std::string& key) {
    if (ChnCollection == nullptr) return {};
    const std::string layer = ChnCollection->NameOfClassNum(code & 0xFF00);
    for (const tKeyHint& hint : kKeyHints)
        if (layer == hint.layer && key == hint.key) return hint.hint;
    return {};
}

bool Accepted(const std::string& text) {
    if (text.empty()) return true;
    tChnResult result = 0;
    return BuildStack(text, result) != nullptr && result == 0;
}

}  // namespace

std::string TopLayerName(const std::string& text) {
    tCmd cmd(text);
    for (std::string word = cmd.NextUpWord(); !word.empty(); word = cmd.NextUpWord())
        if (KeyIndex(CutName(word), "TYP|NAM|") != 0) return CutName(cmd.NextUpWord());
    return {};
}

tStackPtr BuildStack(const std::string& text, tChnResult& result) {
    result = 0;
    const std::string name = TopLayerName(text);
    if (name.empty() || ChnCollection == nullptr) return nullptr;
    tStackPtr top(ChnCollection->CreateByName(name));
    if (!top) return nullptr;
    top->ChSetParam(text);
    result = top->ChResult();
    return top;
}

tRefusal FindRefusal(const std::string& text) {
    tRefusal refusal;
    const std::vector<std::size_t> starts = WordStarts(text);
    if (starts.empty()) return refusal;
    std::size_t word = starts.size() - 1;
    while (word > 0 && !Accepted(text.substr(0, starts[word]))) --word;
    tCmd cmd(text.substr(starts[word]));
    refusal.key = cmd.NextUpWord();
    refusal.column = starts[word] + 1;
    BuildStack(text, refusal.code);
    refusal.hint = HintOf(refusal.code, refusal.key);
    return refusal;
}

std::map<std::string, std::string> RenderedKeys(TChnVirt* layer) {
    std::string params;
    layer->ChGetParam("", params);
    layer->ChResult();
    std::map<std::string, std::string> keys;
    tCmd cmd(params);
    for (std::string key = cmd.NextUpWord(); !key.empty(); key = cmd.NextUpWord())
        keys[key] = key == "DEV" || key == "HOST" ? cmd.NextQuoted() : cmd.NextWord();
    return keys;
}

std::string ResultText(TChnVirt* top, tChnResult code) {
    return ErrorText(top, code);
}

}  // namespace wirelab::cli
