#include "cli/ParamString.h"

#include "channels/core/Tokenizer.h"

namespace wirelab::cli {

namespace {

struct tKeyHint {
    const char* layer;
    const char* key;
    const char* hint;
};

// COM n names the legacy ports only; any other device goes by its path.
constexpr tKeyHint kKeyHints[] = {
    {"COM", "COM", "COM takes 1 to 8 (COM1 is /dev/ttyS0); name any other device by DEV='path'"},
};

}  // namespace

std::string KeyHint(tChnResult code, const std::string& key) {
    if (ChnCollection == nullptr) return {};
    const std::string layer = ChnCollection->NameOfClassNum(code & 0xFF00);
    for (const tKeyHint& hint : kKeyHints)
        if (layer == hint.layer && key == hint.key) return hint.hint;
    return {};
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

}  // namespace wirelab::cli
