#include "cli/ParamString.h"

#include <cstdio>

#include "channels/core/Tokenizer.h"
#include "channels/stack/Stack.h"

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

// The causes of codes a layer has no text for, by the layer's name and the low byte.
struct tCodeCause {
    const char* layer;
    std::uint8_t number;
    const char* cause;
};

constexpr tCodeCause kCodeCauses[] = {
    {"SMS", 0x20, "the phone answered ERROR to the PIN or PUK"},
};

}  // namespace

// "$20" alone reads as a byte, not as a code of the SMS layer.
std::string CodeText(TChnVirt* top, tChnResult code) {
    std::string text = ErrorText(top, code);
    if (code == 0 || text.ends_with('"')) return text;
    const std::string layer =
        ChnCollection != nullptr ? ChnCollection->NameOfClassNum(code & 0xFF00) : std::string();
    char whole[8];
    std::snprintf(whole, sizeof whole, "$%04X", static_cast<unsigned>(code));
    text = "Error in " + layer + ", code " + whole;
    for (const tCodeCause& known : kCodeCauses)
        if (layer == known.layer && (code & 0xFF) == known.number) return text + ": " + known.cause;
    return text;
}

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
