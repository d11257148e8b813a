#pragma once
// The line keys of a serial or network port's parameter text as a form shows
// and edits them: the text stays what the layer reads, and each choice of the
// form rewrites only its key there. Words are read with the layers' tokenizer.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wirelab {

// The keys the form edits, in its order.
enum class tLineKey : std::uint8_t { Baud, DataBits, Parity, StopBits, Flow };
inline constexpr std::array<tLineKey, 5> kLineKeys = {
    tLineKey::Baud, tLineKey::DataBits, tLineKey::Parity, tLineKey::StopBits, tLineKey::Flow};
// "BD", "BIT", "PAR", "STO", "FLO".
const char* LineKeyName(tLineKey key);
// What the layer takes while the text does not hold the key: "9600", "8", "O", "1", "OFF".
const char* LineKeyDefault(tLineKey key);

// The value of the key in the first layer of the text (up to a NAM= or TYP=
// of another layer), upper-cased as the layer reads it; nullopt when absent.
std::optional<std::string> LineKeyValue(std::string_view text, tLineKey key);

// The text with the key set to value: its value replaced where the first
// layer holds it (the first time), else " KEY=value" added at the end of that
// layer's part. Everything else stays as written.
std::string WithLineKey(std::string_view text, tLineKey key, std::string_view value);

// The rates the form offers; any other from 1 to 300000 may be typed.
inline constexpr std::array<std::int32_t, 13> kBaudRates = {
    300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};

}  // namespace wirelab
