#include "bench/core/Macros.h"

#include "bench/core/EntryText.h"

namespace wirelab {

tMacros DefaultMacros() {
    tMacros macros;
    for (std::size_t i = 0; i < macros.size(); ++i) macros[i].Name = "M" + std::to_string(i + 1);
    return macros;
}

std::optional<std::string> MacroBytes(std::size_t index, const tMacro& macro, std::string& bytes) {
    const std::string field = "Macro " + std::to_string(index + 1) + " (" + macro.Name + ")";
    return RawMessageBytes(field, macro.Text, macro.Hex ? tEntryMode::Hex : tEntryMode::Escapes,
                           tLineEnding::None, bytes);
}

}  // namespace wirelab
