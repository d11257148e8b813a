// Building a stack from a text as a user writes it, and saying what in the
// text was refused: the layers report only a code, so the refused key is
// found by building again from shorter and shorter beginnings of the text.
#include <string>
#include <vector>

#include "channels/core/Tokenizer.h"
#include "channels/stack/SimLine.h"
#include "channels/stack/Stack.h"

namespace wirelab {

namespace {

// The type names the registry knows, in its order, each once.
std::string KnownLayers() {
    std::string names;
    for (std::int32_t i = 0; i < ChnCollection->Count(); ++i) {
        const std::string& type = ChnCollection->EntryAt(i)->TypeName();
        if (ChnCollection->EntryAt(i)->Channel() != nullptr) continue;  // a named layer
        if (!names.empty()) names += ' ';
        names += type;
    }
    return names;
}

// Where each word begins, read with the layers' own tokenizer.
std::vector<std::size_t> WordStarts(const std::string& text) {
    std::vector<std::size_t> starts;
    tCmd cmd(text);
    while (true) {
        const std::size_t start = text.size() - tCmd(cmd).RestText().size();
        if (cmd.NextWord().empty()) break;
        starts.push_back(start);
    }
    return starts;
}

// Whether a throw-away stack takes the text.
bool Accepted(const std::string& text) {
    if (text.empty()) return true;
    const auto stack = tLayerStack::Create(LayerNameOf(text));
    return stack && stack->SetParams(text) == 0;
}

// Keys are applied in order and the first refused one stops the text, so the
// refused key is the first word of the longest beginning that is still taken.
void FindRefusal(const std::string& text, tBuildError& error) {
    const std::vector<std::size_t> starts = WordStarts(text);
    if (starts.empty()) return;
    std::size_t word = starts.size() - 1;
    while (word > 0 && !Accepted(text.substr(0, starts[word]))) --word;
    error.key = tCmd(text.substr(starts[word])).NextUpWord();
    error.column = starts[word] + 1;
}

// The MBOX layer of the stack names no mailbox of its own: only a line can
// give it the other end.
bool WantsLine(const tLayerStack& stack) {
    for (TChnVirt* layer = &stack.Top(); layer != nullptr; layer = layer->Next()) {
        if (layer->TypeName() != "MBOX") continue;
        return RenderedValue(*layer, "RMB") == "0" && RenderedValue(*layer, "SMB") == "0";
    }
    return false;
}

std::unique_ptr<tLayerStack> Refuse(tBuildError& error, tBuildError::tWhy why,
                                    std::string message) {
    error.why = why;
    error.message = std::move(message);
    return nullptr;
}

}  // namespace

std::unique_ptr<tLayerStack> tLayerStack::Build(const std::string& text, tBuildError& error,
                                                tSimLine* line, char side) {
    error = {};
    using tWhy = tBuildError::tWhy;
    if (ChnCollection == nullptr)
        return Refuse(error, tWhy::UnknownLayer, "no layer is registered");
    const std::string name = LayerNameOf(text);
    if (name.empty())
        return Refuse(
            error, tWhy::NoLayerName,
            "the parameter string names no layer: begin it with NAM= and one of " + KnownLayers());
    std::unique_ptr<tLayerStack> stack = Create(name);
    if (!stack)
        return Refuse(error, tWhy::UnknownLayer,
                      "unknown layer " + name + " (known: " + KnownLayers() + ")");
    if (const tChnResult code = stack->SetParams(text); code != 0) {
        // The refused stack must not hold a port name while the throw-away ones look.
        stack.reset();
        FindRefusal(text, error);
        // Built once more for the code: the throw-away stacks read it from their layers.
        const auto again = Create(name);
        error.code = again ? again->SetParams(text) : code;
        const std::string words = wirelab::ErrorText(nullptr, error.code);
        if (error.key.empty())
            return Refuse(error, tWhy::Refused, "the parameter string is refused: " + words);
        return Refuse(error, tWhy::Refused,
                      "the parameter string is refused at key " + error.key + " (column " +
                          std::to_string(error.column) + "): " + words);
    }
    if (line == nullptr && WantsLine(*stack))
        return Refuse(error, tWhy::NeedsLine,
                      "an MBOX layer needs the other end of the simulated line");
    if (line != nullptr && stack->Has("MBOX")) {
        if (const tChnResult code = stack->JoinLine(*line, side); code != 0) {
            error.code = code;
            return Refuse(error, tWhy::LineRefused,
                          "the simulated line is refused: " + stack->ErrorText(code));
        }
    }
    const std::size_t largest = stack->LargestMessage();
    stack->ownBuffer_.assign(largest != 0 ? largest : kByteChunk, 0);
    stack->ReceiveInto(stack->ownBuffer_.data(),
                       static_cast<std::uint16_t>(stack->ownBuffer_.size()));
    return stack;
}

}  // namespace wirelab
