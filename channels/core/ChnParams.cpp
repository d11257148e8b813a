// The parameter-string slots of TChnVirt: the keys every layer understands and
// the walk of a string down the stack.
#include "channels/core/ChnVirt.h"
#include "channels/core/Tokenizer.h"

namespace wirelab {

namespace {

constexpr std::string_view kBaseKeys = "TYP|NAM|DNA|CNA|DON|NIL|";
enum tBaseKey { kTyp = 1, kNam, kDna, kCna, kDon, kNil };

bool EndsItem(char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == '|';
}

// The refused item of a parameter text as the user wrote it: the key, and
// when "=" follows it the value up to the next blank or past its closing quote.
std::string RefusedItem(const std::string& text, std::size_t start) {
    while (start < text.size() && EndsItem(text[start])) ++start;
    std::size_t end = start;
    while (end < text.size() && !EndsItem(text[end]) && text[end] != '=') ++end;
    if (end < text.size() && text[end] == '=') {
        ++end;
        if (end < text.size() && text[end] == '\'') {
            const std::size_t close = text.find('\'', end + 1);
            end = close == std::string::npos ? text.size() : close + 1;
        } else {
            while (end < text.size() && !EndsItem(text[end])) ++end;
        }
    }
    return text.substr(start, end - start);
}

}  // namespace

std::string_view TChnVirt::BaseParamKeys() {
    return kBaseKeys;
}

void TChnVirt::ChSetParam(const std::string& text) {
    SetErrorDetail({});
    tCmd cmd(text);
    tChnResult result = 0;
    while (result == 0) {
        const std::size_t start = cmd.Position();
        const std::string key = cmd.NextUpWord();
        if (key.empty()) break;
        result = ChSetParamItem(key, cmd);
        // A layer below that refused the rest of the text keeps its own detail.
        if (result != 0 && OwnClass(result)) SetErrorDetail(RefusedItem(cmd.Text(), start));
    }
    ChSetResult(result);
}

tChnResult TChnVirt::ChSetParamItem(const std::string& key, tCmd& cmd) {
    if (key == "|") {
        ChSetNextParam(cmd.RestText());
        return ChResult();
    }
    return ApplyBaseKey(KeyIndex(key, kBaseKeys), cmd);
}

tChnResult TChnVirt::PassRestDown(const char* key, const std::string& name, tCmd& cmd) {
    ChSetNextParam(std::string(key) + name + " " + cmd.RestText());
    return ChResult();
}

tChnResult TChnVirt::ApplyBaseKey(int index, tCmd& cmd) {
    switch (index) {
        case kTyp: {
            const std::string type = CutName(cmd.NextUpWord());
            if (type == typeName_) return 0;
            return PassRestDown("TYP=", type, cmd);
        }
        case kNam: {
            const std::string name = CutName(cmd.NextUpWord());
            if (name == name_ || name == typeName_) return 0;
            return PassRestDown("NAM=", name, cmd);
        }
        case kDna: {
            const std::string name = CutName(cmd.NextUpWord());
            if (name_ != typeName_ || name.empty()) return Code(kParamStringError);
            name_ = name;
            if (ChnCollection != nullptr) ChnCollection->RegisterInstance(this);
            return 0;
        }
        case kCna:
            // Without a name of its own the layer's entry is its type's entry,
            // which must stay: nothing to undo then.
            if (name_ == typeName_) return 0;
            if (ChnCollection != nullptr) ChnCollection->UnregisterInstance(this);
            name_ = typeName_;
            return 0;
        case kDon:
            DestroyNext();
            return 0;
        case kNil:
            if (next_ == nullptr) return 0;
            if (next_->name_ == next_->typeName_) return Code(kParamStringError);
            // Lets go of this stack's use only: the layer lives on while its
            // owner or another stack still uses it.
            DestroyNext();
            return 0;
        default:
            return Code(kParamStringError);
    }
}

std::string LayerNameOf(std::string_view text) {
    tCmd cmd(text);
    for (std::string word = cmd.NextUpWord(); !word.empty(); word = cmd.NextUpWord()) {
        if (KeyIndex(CutName(word), "TYP|NAM|") != 0) return CutName(cmd.NextUpWord());
    }
    return {};
}

bool TChnVirt::Reaches(const TChnVirt* layer) const {
    for (const TChnVirt* below = this; below != nullptr; below = below->next_) {
        if (below == layer) return true;
    }
    return false;
}

tChnResult TChnVirt::LinkNext(const std::string& name) {
    if (ChnCollection == nullptr) return Code(kNextNotExists);
    if (TChnVirt* shared = ChnCollection->InstanceOfName(name)) {
        // A layer above this one has this one in its chain: linking it, or this
        // layer itself, would make a stack without a bottom.
        if (shared->Reaches(this)) return Code(kParamStringError);
        ++shared->users_;
        next_ = shared;
        return 0;
    }
    next_ = ChnCollection->CreateByName(name);
    return next_ != nullptr ? 0 : Code(kNextNotExists);
}

void TChnVirt::ChSetNextParam(const std::string& text) {
    if (text.empty()) return;
    if (next_ == nullptr) {
        const tChnResult linked = LinkNext(LayerNameOf(text));
        if (linked != 0) {
            ChSetResult(linked);
            return;
        }
    }
    next_->ChSetParam(text);
    ChSetResult(next_->ChResult());
}

void TChnVirt::ChGetParam(const std::string& selector, std::string& text) {
    text = "NAM=" + name_;
    if (next_ == nullptr) return;
    std::string below;
    next_->ChGetParam(selector, below);
    ChSetResult(next_->ChResult());
    text += " " + below;
}

}  // namespace wirelab
