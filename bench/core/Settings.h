#pragma once
// What the bench remembers between runs, as the entries of a settings file
// (key -> text), free of any GUI toolkit. Reading checks every value: one of
// the wrong form or out of range keeps its default and is named, and a file
// without the bench's format is not used at all.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/core/ChannelOptions.h"
#include "bench/core/Controller.h"
#include "bench/core/DisplayOptions.h"
#include "bench/core/Macros.h"

namespace wirelab {

// The value of the key "Format" in a settings file of this bench.
inline constexpr int kSettingsFormat = 1;
// The window's place and size; the window itself reads and writes it.
inline constexpr std::string_view kGeometryKey = "Window/Geometry";
// A parameter text longer than an edit holds is not used.
inline constexpr std::size_t kMostSettingsText = 32767;

// Everything the bench remembers; as constructed, the bench's defaults.
// The check sees the index of the arrays' implicit copy as a name of ours.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
struct tBenchSettings {
    std::uint8_t LayerChoice = 0;  // ChnHierarchy
    std::uint8_t DataFormat = 1;   // Hex
    tLayerTexts Texts[2] = {DefaultLayerTexts('A'), DefaultLayerTexts('B')};
    tChannelOptions Options[2];  // channel A, channel B
    tDisplayOptions Display;
    int ScrollBack = kDefaultScrollBack;  // lines kept per list
    tMacros Macros[2] = {DefaultMacros(), DefaultMacros()};
    bool ChannelTools = false;  // the row of tools under each list
    bool MacroButtons = false;  // the macro buttons under each list

    bool operator==(const tBenchSettings&) const = default;
};

// The entries of a settings file: key ("ChannelA/ParCom") -> its value as
// UTF-8 text; no value where the file holds something other than a text (a
// list, bytes).
using tSettingsEntries = std::map<std::string, std::optional<std::string>>;

// Every setting as an entry, and "Format". The value of a PIN or PUK key in a
// parameter text is written blanked (WithoutSecrets).
tSettingsEntries WriteSettings(const tBenchSettings& settings);

struct tSettingsRead {
    tBenchSettings Settings;  // the defaults where nothing was used
    // Why nothing of the file was used; "" when it was read.
    std::string Refused;
    // Keys whose value was not used (malformed, out of range, unknown key).
    std::vector<std::string> Ignored;
};
// The settings of the entries; the geometry's key is left to the window.
tSettingsRead ReadSettings(const tSettingsEntries& entries);

// One message saying what of the file at path was not used: a title line,
// then the detail; "" when everything was used.
std::string IgnoredSettingsMessage(const std::string& path, const tSettingsRead& read);

// The parameter text with the value of every PIN and PUK key (as the layers
// read keys: case-blind, by their first three letters) replaced by '', so
// that no SIM secret is written to a file.
std::string WithoutSecrets(std::string_view text);

}  // namespace wirelab
