#pragma once
// The named send buttons of a channel: each sends its text (with escapes, or
// typed as hex bytes) and, if asked, again every RepeatMs, like the message
// entry's repeat. Plain fields, so that they are stored and restored as they are.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wirelab {

struct tMacro {
    std::string Name;           // the button's caption, UTF-8
    std::string Text;           // what it sends, UTF-8 as typed
    bool Hex = false;           // the text is hex bytes ("10 02 FF"), else it has escapes ("AT\r")
    std::int32_t RepeatMs = 0;  // 0: sent once; else kRepeatMsMin..kRepeatMsMax

    bool operator==(const tMacro&) const = default;
};

inline constexpr std::size_t kMacroCount = 12;
using tMacros = std::array<tMacro, kMacroCount>;

// Macros as the bench starts: named M1 to M12, none sending anything yet.
tMacros DefaultMacros();

// The bytes a macro sends; empty when done, else the refusal naming the macro
// and the position (as the message entry's).
std::optional<std::string> MacroBytes(std::size_t index, const tMacro& macro, std::string& bytes);

}  // namespace wirelab
