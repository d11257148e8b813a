#include "bench/core/Settings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <functional>
#include <set>
#include <type_traits>
#include <utility>

#include "bench/core/EntryText.h"
#include "bench/core/LayerChoice.h"
#include "channels/core/Tokenizer.h"

namespace wirelab {

namespace {

constexpr std::string_view kFormatKey = "Format";

// One remembered value: how it is written, and how it is read back (false:
// the text is not a value of it, and the setting keeps what it had).
struct tSettingKey {
    std::string Key;
    std::function<std::string(const tBenchSettings&)> Write;
    std::function<bool(std::string_view, tBenchSettings&)> Read;
};

// Each maker takes the key and an accessor, a generic lambda that gives the
// field of a settings object, so one accessor serves writing and reading.

template <class Access>
tSettingKey Flag(std::string key, Access field) {
    return {std::move(key),
            [field](const tBenchSettings& s) { return std::string(field(s) ? "true" : "false"); },
            [field](std::string_view text, tBenchSettings& s) {
                if (text != "true" && text != "false") return false;
                field(s) = text == "true";
                return true;
            }};
}

bool ReadNumber(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && value >= low && value <= high;
}

template <class Access>
tSettingKey Number(std::string key, Access field, std::int64_t low, std::int64_t high) {
    return {std::move(key), [field](const tBenchSettings& s) { return std::to_string(field(s)); },
            [field, low, high](std::string_view text, tBenchSettings& s) {
                std::int64_t value = 0;
                if (!ReadNumber(text, low, high, value)) return false;
                field(s) = static_cast<std::remove_reference_t<decltype(field(s))>>(value);
                return true;
            }};
}

// An enumeration written by name: value i is names[i].
template <class Access, std::size_t N>
tSettingKey Named(std::string key, Access field, const std::array<const char*, N>& names) {
    return {std::move(key),
            [field, names](const tBenchSettings& s) {
                const auto index = static_cast<std::size_t>(field(s));
                return std::string(index < N ? names[index] : names[0]);
            },
            [field, names](std::string_view text, tBenchSettings& s) {
                for (std::size_t i = 0; i < N; ++i) {
                    if (text != names[i]) continue;
                    field(s) = static_cast<std::remove_reference_t<decltype(field(s))>>(i);
                    return true;
                }
                return false;
            }};
}

// A parameter text, UTF-8 as typed in the bench and in the file: a character
// the layers cannot take is refused at Init, not lost on the way.
template <class Access>
tSettingKey Text(std::string key, Access field) {
    return {std::move(key), [field](const tBenchSettings& s) { return WithoutSecrets(field(s)); },
            [field](std::string_view text, tBenchSettings& s) {
                if (!IsUtf8(text) || text.size() > kMostSettingsText) return false;
                field(s) = std::string(text);
                return true;
            }};
}

// A text of the user's other than a parameter text (a macro), UTF-8.
template <class Access>
tSettingKey Utf8(std::string key, Access field) {
    return {std::move(key), [field](const tBenchSettings& s) { return field(s); },
            [field](std::string_view text, tBenchSettings& s) {
                if (!IsUtf8(text) || text.size() > kMostSettingsText) return false;
                field(s) = std::string(text);
                return true;
            }};
}

// Only a choice the selectors can show is taken.
tSettingKey LayerChoiceKey() {
    return {"Layers/Choice", [](const tBenchSettings& s) { return std::to_string(s.LayerChoice); },
            [](std::string_view text, tBenchSettings& s) {
                std::int64_t value = 0;
                if (!ReadNumber(text, 0, 0xFF, value)) return false;
                const auto byte = static_cast<std::uint8_t>(value);
                if (!tLayerChoice::Decode(byte).NamesLayers()) return false;
                s.LayerChoice = byte;
                return true;
            }};
}

constexpr std::array<const char*, 4> kDataFormats = {"ASCII", "Hex", "Dec", "HexDump"};
constexpr std::array<const char*, 4> kTimeStampNames = {"Off", "TimeOfDay", "SincePrevious",
                                                        "Dated"};
constexpr std::array<const char*, 4> kLineEndings = {"None", "CR", "LF", "CRLF"};

// The per-layer texts of a channel, after the controller's fields.
constexpr std::pair<const char*, std::string tLayerTexts::*> kTextKeys[] = {
    {"ParChn", &tLayerTexts::Chn},     {"ParPrt", &tLayerTexts::Prt},
    {"ParLecom", &tLayerTexts::Lecom}, {"ParMod2", &tLayerTexts::Mod2},
    {"ParMBox", &tLayerTexts::MBox},   {"ParCom", &tLayerTexts::Com},
    {"ParNet", &tLayerTexts::Net},
};
constexpr std::pair<const char*, bool tChannelOptions::*> kOptionFlags[] = {
    {"Escapes", &tChannelOptions::Escapes},     {"HexEntry", &tChannelOptions::HexEntry},
    {"Repeat", &tChannelOptions::Repeat},       {"LogModemLines", &tChannelOptions::LogModemLines},
    {"Reconnect", &tChannelOptions::Reconnect},
};

void AddChannelKeys(std::vector<tSettingKey>& keys, std::size_t channel) {
    const std::string group = channel == 0 ? "ChannelA/" : "ChannelB/";
    for (const auto& text : kTextKeys) {
        const auto member = text.second;
        keys.push_back(Text(
            group + text.first, [=](auto& s) -> auto& { return s.Texts[channel].*member; }));
    }
    for (const auto& flag : kOptionFlags) {
        const auto member = flag.second;
        keys.push_back(Flag(
            group + flag.first, [=](auto& s) -> auto& { return s.Options[channel].*member; }));
    }
    keys.push_back(Named(
        group + "LineEnding", [channel](auto& s) -> auto& { return s.Options[channel].Ending; },
        kLineEndings));
    keys.push_back(Number(
        group + "RepeatMs", [channel](auto& s) -> auto& { return s.Options[channel].RepeatMs; },
        kRepeatMsMin, kRepeatMsMax));
    for (std::size_t i = 0; i < kMacroCount; ++i) {
        const std::string macro = group + "Macro" + std::to_string(i + 1);
        const auto of = [ channel, i ](auto& s) -> auto& {
            return s.Macros[channel][i];
        };
        keys.push_back(Utf8(
            macro + "Name", [of](auto& s) -> auto& { return of(s).Name; }));
        keys.push_back(Utf8(
            macro + "Text", [of](auto& s) -> auto& { return of(s).Text; }));
        keys.push_back(Flag(
            macro + "Hex", [of](auto& s) -> auto& { return of(s).Hex; }));
        keys.push_back(Number(
            macro + "RepeatMs", [of](auto& s) -> auto& { return of(s).RepeatMs; }, 0,
            kRepeatMsMax));
    }
}

std::vector<tSettingKey> MakeKeys() {
    std::vector<tSettingKey> keys;
    keys.push_back(LayerChoiceKey());
    keys.push_back(Named(
        "Display/DataFormat", [](auto& s) -> auto& { return s.DataFormat; }, kDataFormats));
    keys.push_back(Named(
        "Display/TimeStamps", [](auto& s) -> auto& { return s.Display.TimeStamps; },
        kTimeStampNames));
    keys.push_back(Flag(
        "Display/EchoSent", [](auto& s) -> auto& { return s.Display.EchoSent; }));
    keys.push_back(Flag(
        "Display/BreakOnLineFeed", [](auto& s) -> auto& { return s.Display.BreakOnLineFeed; }));
    keys.push_back(Number(
        "Display/BreakGapMs", [](auto& s) -> auto& { return s.Display.BreakGapMs; }, 0,
        kMostBreakGapMs));
    keys.push_back(Number(
        "Display/ScrollBack", [](auto& s) -> auto& { return s.ScrollBack; }, 1, kMostScrollBack));
    keys.push_back(Flag(
        "Display/ChannelTools", [](auto& s) -> auto& { return s.ChannelTools; }));
    keys.push_back(Flag(
        "Display/MacroButtons", [](auto& s) -> auto& { return s.MacroButtons; }));
    AddChannelKeys(keys, 0);
    AddChannelKeys(keys, 1);
    return keys;
}

const std::vector<tSettingKey>& Keys() {
    static const std::vector<tSettingKey> keys = MakeKeys();
    return keys;
}

// Why a file's "Format" entry keeps the file from being read; "" when it does not.
std::string FormatRefusal(const tSettingsEntries& entries) {
    const auto format = entries.find(std::string(kFormatKey));
    if (format == entries.end()) return "it holds no settings of Test Wirelab";
    if (format->second == std::to_string(kSettingsFormat)) return "";
    return "it is not in the settings format " + std::to_string(kSettingsFormat) +
           " this bench reads";
}

// --- the words of a parameter text, as the layers read them ---------------------------

bool Separates(char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == '=';
}

// Where the word that starts at or after from begins and ends; begin ==
// text.size() when there is none. '|' is a word of its own; a word that begins
// with a quote runs past its closing quote, a doubled quote staying inside.
std::pair<std::size_t, std::size_t> WordAt(std::string_view text, std::size_t from) {
    std::size_t begin = from;
    while (begin < text.size() && Separates(text[begin])) ++begin;
    if (begin == text.size()) return {begin, begin};
    if (text[begin] == '|') return {begin, begin + 1};
    std::size_t end = begin + 1;
    if (text[begin] == '\'') {
        for (; end < text.size(); ++end) {
            if (text[end] != '\'') continue;
            if (end + 1 < text.size() && text[end + 1] == '\'') {
                ++end;
                continue;
            }
            return {begin, end + 1};
        }
        return {begin, end};
    }
    while (end < text.size() && !Separates(text[end]) && text[end] != '|') ++end;
    return {begin, end};
}

// Keys are matched on their first three letters, as KeyIndex does.
std::string KeyOf(std::string_view word) {
    return word.size() < 3 ? std::string() : UpCase(word.substr(0, 3));
}

// The keys every layer takes without a value; every other key takes one.
bool TakesNoValue(std::string_view word) {
    const std::string key = KeyOf(word);
    return word == "|" || key == "CNA" || key == "DON" || key == "NIL";
}

}  // namespace

std::string WithoutSecrets(std::string_view text) {
    enum class tAwaited : std::uint8_t { Key, Value, Secret };
    std::string result;
    std::size_t copied = 0;
    tAwaited awaited = tAwaited::Key;
    for (std::size_t from = 0;;) {
        const auto [begin, end] = WordAt(text, from);
        if (begin == text.size()) break;
        from = end;
        const std::string_view word = text.substr(begin, end - begin);
        switch (awaited) {
            case tAwaited::Key: {
                const std::string key = KeyOf(word);
                if (key == "PIN" || key == "PUK")
                    awaited = tAwaited::Secret;
                else if (!TakesNoValue(word))
                    awaited = tAwaited::Value;
                break;
            }
            case tAwaited::Value:
                awaited = tAwaited::Key;
                break;
            case tAwaited::Secret:
                result.append(text.substr(copied, begin - copied)).append("''");
                copied = end;
                awaited = tAwaited::Key;
                break;
        }
    }
    result.append(text.substr(copied));
    return result;
}

tSettingsEntries WriteSettings(const tBenchSettings& settings) {
    tSettingsEntries entries;
    entries[std::string(kFormatKey)] = std::to_string(kSettingsFormat);
    for (const tSettingKey& key : Keys()) entries[key.Key] = key.Write(settings);
    return entries;
}

tSettingsRead ReadSettings(const tSettingsEntries& entries) {
    tSettingsRead read;
    read.Refused = FormatRefusal(entries);
    if (!read.Refused.empty()) return read;
    std::set<std::string> known{std::string(kFormatKey), std::string(kGeometryKey)};
    for (const tSettingKey& key : Keys()) {
        known.insert(key.Key);
        const auto entry = entries.find(key.Key);
        if (entry == entries.end()) continue;  // not written: the default stays, unnamed
        if (!entry->second || !key.Read(*entry->second, read.Settings))
            read.Ignored.push_back(key.Key);
    }
    for (const auto& [key, value] : entries) {
        if (!known.contains(key)) read.Ignored.push_back(key);
    }
    return read;
}

std::string IgnoredSettingsMessage(const std::string& path, const tSettingsRead& read) {
    if (!read.Refused.empty()) {
        return "The settings in " + path + " were not used: " + read.Refused +
               ".\nThe bench starts with its defaults; the file is written anew when the "
               "bench closes.";
    }
    if (read.Ignored.empty()) return "";
    // A file full of strange keys still gives a message of a few lines.
    constexpr std::size_t kMostNamed = 8;
    std::vector<std::string> ignored = read.Ignored;
    std::sort(ignored.begin(), ignored.end());
    std::string names;
    for (std::size_t i = 0; i < ignored.size() && i < kMostNamed; ++i)
        names += (i == 0 ? "" : ", ") + ignored[i];
    if (ignored.size() > kMostNamed)
        names += " and " + std::to_string(ignored.size() - kMostNamed) + " more";
    return "Some settings in " + path +
           " were not used.\nNot valid or not known, so the defaults stand: " + names + ".";
}

}  // namespace wirelab
