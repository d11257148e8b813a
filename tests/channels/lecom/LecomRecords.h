// Records and control characters of LECOM tests, and the comparison of a
// received record with the one expected.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "channels/lecom/LecomMsg.h"

namespace wirelab::lecomtest {

constexpr char EOT = 0x04, STX = 0x02, ETX = 0x03, ENQ = 0x05, ACK = 0x06, NAK = 0x15;

inline tLecomMsg Msg(std::uint16_t code, std::uint8_t kind, std::uint8_t valType = lvString) {
    tLecomMsg m{};
    m.Code = code;
    m.Kind = kind;
    m.ValType = valType;
    return m;
}
inline tLecomMsg Real(double v) {
    tLecomMsg m = Msg(7, lkWrite, lvReal);
    m.RealVal = v;
    return m;
}
inline tLecomMsg Byte(std::uint8_t v) {
    tLecomMsg m = Msg(7, lkWrite, lvByte);
    m.ByteVal = v;
    return m;
}
inline tLecomMsg Word(std::uint16_t v) {
    tLecomMsg m = Msg(7, lkWrite, lvWord);
    m.WordVal = v;
    return m;
}
inline tLecomMsg Long(std::int32_t v, std::uint8_t type = lvLong) {
    tLecomMsg m = Msg(7, lkWrite, type);
    m.LongVal = v;
    return m;
}
inline tLecomMsg Str(std::string_view v, std::uint16_t code = 7, std::uint8_t kind = lkWrite) {
    tLecomMsg m = Msg(code, kind, lvString);
    m.StrVal.Assign(v);
    return m;
}
// Expected fields that a telegram does not set are not compared.
constexpr std::uint16_t kAnyCode = 0xFFFF;
constexpr std::uint8_t kAnyType = 0xEE;
// A control reply; ACK and NAK carry no code.
inline tLecomMsg Control(char c) {
    return Str(std::string(1, c), c == ACK || c == NAK ? kAnyCode : 7, lkRead);
}
inline tLecomMsg ReadRequest(std::uint16_t code) {
    return Msg(code, lkRead, kAnyType);
}

// Fields that the value type makes meaningful.
inline void ExpectSameRecord(const tLecomMsg& got, const tLecomMsg& want) {
    if (want.Code != kAnyCode) {
        EXPECT_EQ(got.Code, want.Code);
        EXPECT_EQ(got.SubCode, want.SubCode);
    }
    EXPECT_EQ(got.Kind, want.Kind);
    if (want.ValType == kAnyType) return;
    ASSERT_EQ(got.ValType, want.ValType);
    if (want.Kind == lkRead && want.ValType == lvString) {
        EXPECT_EQ(got.StrVal.View(), want.StrVal.View());
        return;
    }
    if (want.Kind != lkWrite) return;
    switch (want.ValType) {
        case lvReal:
            EXPECT_DOUBLE_EQ(got.RealVal, want.RealVal);
            break;
        case lvByte:
            EXPECT_EQ(got.ByteVal, want.ByteVal);
            break;
        case lvWord:
            EXPECT_EQ(got.WordVal, want.WordVal);
            break;
        case lvLong:
        case lvOktStr:
            EXPECT_EQ(got.LongVal, want.LongVal);
            break;
        case lvString:
            EXPECT_EQ(got.StrVal.View(), want.StrVal.View());
            break;
    }
}

inline tLecomMsg Extended(tLecomMsg m, std::uint8_t subCode) {
    m.SubCode = subCode;
    return m;
}

inline tLecomMsg WithCode(tLecomMsg m, std::uint16_t code) {
    m.Code = code;
    return m;
}

}  // namespace wirelab::lecomtest
