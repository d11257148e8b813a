#pragma once
// The layer choice of the bench as named fields, and its one-byte form, the
// way ChnHierarchy stores it: bit 7 Chn on top, bits 6..4 protocol, bits 3..2
// middle, bits 1..0 hardware. A field may hold a value that names no layer;
// decoding keeps it, so every byte decodes and encodes back unchanged.

#include <cstdint>

namespace wirelab {

// Bits 6..4; the values 3..7 name no layer.
enum class tProtocolLayer : std::uint8_t {
    None = 0,
    Prt = 1,    // tChnPrt
    Lecom = 2,  // tChnLecom
};

// Bits 3..2; the values 2 and 3 name no layer.
enum class tMiddleLayer : std::uint8_t {
    None = 0,
    Mod2 = 1,  // tChnMod2
};

// Bits 1..0; a value without a name here names no layer.
enum class tHardwareLayer : std::uint8_t {
    Com = 0,   // tChnCom, a serial port
    MBox = 1,  // tChnMBox, the simulated serial line
    Net = 2,   // tChnNet, a serial port a server offers on the network
};

// What the bench calls a hardware layer: "ChnCom", "SimCom", "ChnNet";
// nullptr for a value that names no layer.
constexpr const char* HardwareName(tHardwareLayer hardware) {
    switch (hardware) {
        case tHardwareLayer::Com:
            return "ChnCom";
        case tHardwareLayer::MBox:
            return "SimCom";
        case tHardwareLayer::Net:
            return "ChnNet";
    }
    return nullptr;
}

struct tLayerChoice {
    bool chn = false;  // tChn on top
    tProtocolLayer protocol = tProtocolLayer::None;
    tMiddleLayer middle = tMiddleLayer::None;
    tHardwareLayer hardware = tHardwareLayer::Com;

    static constexpr tLayerChoice Decode(std::uint8_t byte) {
        return {(byte & kChnBit) != 0,
                static_cast<tProtocolLayer>((byte >> kProtocolShift) & kProtocolMask),
                static_cast<tMiddleLayer>((byte >> kMiddleShift) & kMiddleMask),
                static_cast<tHardwareLayer>((byte >> kHardwareShift) & kHardwareMask)};
    }

    // A field value wider than its bits keeps only its low bits.
    constexpr std::uint8_t Encode() const {
        return static_cast<std::uint8_t>((chn ? kChnBit : 0) |
                                         Field(protocol, kProtocolShift, kProtocolMask) |
                                         Field(middle, kMiddleShift, kMiddleMask) |
                                         Field(hardware, kHardwareShift, kHardwareMask));
    }

    // Every field names a layer: the selectors and the chooser can show it.
    constexpr bool NamesLayers() const {
        return protocol <= tProtocolLayer::Lecom && middle <= tMiddleLayer::Mod2 &&
               HardwareName(hardware) != nullptr;
    }

    friend constexpr bool operator==(const tLayerChoice&, const tLayerChoice&) = default;

private:
    static constexpr std::uint8_t kChnBit = 0x80;
    static constexpr int kProtocolShift = 4;
    static constexpr std::uint8_t kProtocolMask = 0x07;
    static constexpr int kMiddleShift = 2;
    static constexpr std::uint8_t kMiddleMask = 0x03;
    static constexpr int kHardwareShift = 0;
    static constexpr std::uint8_t kHardwareMask = 0x03;

    template <class Value>
    static constexpr int Field(Value value, int shift, std::uint8_t mask) {
        return (static_cast<int>(value) & mask) << shift;
    }
};

}  // namespace wirelab
