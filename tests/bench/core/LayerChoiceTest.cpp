// The layer choice as fields and as the byte that the bench stores: the
// selectors, the chooser, the hierarchy view and the controllers all go
// through this one decoding.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "bench/core/LayerChoice.h"

namespace wirelab {
namespace {

using P = tProtocolLayer;
using M = tMiddleLayer;
using H = tHardwareLayer;

struct ChoiceCase {
    std::uint8_t byte;
    tLayerChoice choice;
};

// The bytes the selectors write, their combinations, and fields that name no layer.
const ChoiceCase kCases[] = {
    {0x00, {false, P::None, M::None, H::Com}},
    {0x80, {true, P::None, M::None, H::Com}},
    {0x10, {false, P::Prt, M::None, H::Com}},
    {0x20, {false, P::Lecom, M::None, H::Com}},
    {0x04, {false, P::None, M::Mod2, H::Com}},
    {0x01, {false, P::None, M::None, H::MBox}},
    {0x95, {true, P::Prt, M::Mod2, H::MBox}},
    {0xA5, {true, P::Lecom, M::Mod2, H::MBox}},
    {0x02, {false, P::None, M::None, H::Net}},
    {0x92, {true, P::Prt, M::None, H::Net}},
    {0x03, {false, P::None, M::None, static_cast<H>(3)}},
    {0x7B, {false, static_cast<P>(7), static_cast<M>(2), static_cast<H>(3)}},
};

std::string Hex(std::uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

TEST(LayerChoice, DecodeNamesTheFieldsAndEncodeGivesTheByteBack) {
    for (const ChoiceCase& c : kCases) {
        SCOPED_TRACE(Hex(c.byte));
        const tLayerChoice decoded = tLayerChoice::Decode(c.byte);
        EXPECT_EQ(decoded.chn, c.choice.chn);
        EXPECT_EQ(decoded.protocol, c.choice.protocol);
        EXPECT_EQ(decoded.middle, c.choice.middle);
        EXPECT_EQ(decoded.hardware, c.choice.hardware);
        EXPECT_EQ(c.choice.Encode(), c.byte);
    }
}

TEST(LayerChoice, EveryByteDecodesAndEncodesBackUnchanged) {
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const auto value = static_cast<std::uint8_t>(byte);
        EXPECT_EQ(tLayerChoice::Decode(value).Encode(), value) << Hex(value);
    }
}

TEST(LayerChoice, EncodeKeepsAWideFieldValueWithinItsOwnBits) {
    EXPECT_EQ((tLayerChoice{false, static_cast<P>(0xFF), M::None, H::Com}.Encode()), 0x70);
    EXPECT_EQ((tLayerChoice{false, P::None, static_cast<M>(0xFF), H::Com}.Encode()), 0x0C);
    EXPECT_EQ((tLayerChoice{false, P::None, M::None, static_cast<H>(0xFF)}.Encode()), 0x03);
    EXPECT_EQ((tLayerChoice{false, static_cast<P>(9), M::Mod2, H::MBox}.Encode()), 0x15);
}

TEST(LayerChoice, ADefaultChoiceIsTheBenchStartChoice) {
    EXPECT_EQ(tLayerChoice{}.Encode(), 0x00);
    EXPECT_EQ(tLayerChoice::Decode(0x00), tLayerChoice{});
}

}  // namespace
}  // namespace wirelab
