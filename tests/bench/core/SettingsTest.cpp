// The remembered settings as entries of a settings file: every value written
// reads back, every value of the wrong form or out of range keeps its
// default and is named, a file that is not the bench's is not used, and no
// SIM secret reaches the file.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bench/core/Settings.h"

namespace wirelab::test {
namespace {

// Every value away from its default, with texts that need care in a file:
// Latin-1 and beyond (UTF-8 as typed), quotes, commas, '=', '|', a leading
// blank and doubled blanks.
tBenchSettings ChangedSettings() {
    tBenchSettings s;
    s.LayerChoice = 0x96;  // Chn, ChnPrt, ChnMod, ChnNet
    s.DataFormat = 0;
    s.Texts[0].Com = "NAM=COM DEV='/dev/ttyUSB0' BD=115200 LRB=1000";
    s.Texts[0].Prt = "NAM=PRT NOD=7 DNO=8 LSB=2000";
    s.Texts[0].Chn = "";
    s.Texts[0].Mod2 = "NAM=MOD2 MAS=SLAVE  I1S='AT,Z' I2S='a=b|c' PNS='ATD 0\xC3\xA9'";
    // The layers cannot take it: Init refuses it, the settings keep it as typed.
    s.Texts[1].Com = "NAM=COM DEV='/dev/tty\xE2\x82\xAC'";
    s.Texts[1].Net = " NAM=NET HOST='lab-pc' PORT=4001 MODE=RAW; x";
    s.Texts[1].Lecom = "NAM=LECOM NOD=3 DNO=1 SCD=OFF LSB=1000 MAS=SLAVE";
    s.Texts[1].MBox = "NAM=MBOX LRB=50";
    s.Options[0] = {true, true, tLineEnding::CrLf, true, 250, true, true};
    s.Options[1].Ending = tLineEnding::Lf;
    s.Options[1].RepeatMs = kRepeatMsMax;
    s.Display = {tTimeStamps::SincePrevious, true, true, 300};
    s.ScrollBack = 42;
    s.Macros[1][3] = {"Ping \xC3\xA9", "ping\\r", false, 250};
    s.Macros[0][11] = {"DLE STX", "10 02", true, 0};
    s.ChannelTools = true;
    s.MacroButtons = true;
    return s;
}

TEST(Settings, DefaultsAndChangedValuesReadBackUnchanged) {
    for (const tBenchSettings& settings : {tBenchSettings{}, ChangedSettings()}) {
        const tSettingsRead read = ReadSettings(WriteSettings(settings));
        EXPECT_EQ(read.Refused, "");
        EXPECT_TRUE(read.Ignored.empty());
        EXPECT_TRUE(read.Settings == settings);
    }
}

TEST(Settings, TheDefaultsAreTheBenchsDefaults) {
    const tBenchSettings defaults;
    EXPECT_EQ(defaults.LayerChoice, 0);
    EXPECT_EQ(defaults.DataFormat, 1);
    EXPECT_TRUE(defaults.Texts[0] == DefaultLayerTexts('A'));
    EXPECT_TRUE(defaults.Texts[1] == DefaultLayerTexts('B'));
    EXPECT_EQ(defaults.Texts[1].Com, DefParCom['B']);
    EXPECT_TRUE(defaults.Options[0] == tChannelOptions{});
    EXPECT_TRUE(defaults.Display == tDisplayOptions{});
    EXPECT_EQ(defaults.ScrollBack, kDefaultScrollBack);
}

TEST(Settings, ValuesAreWrittenAsAPersonReadsThem) {
    const tSettingsEntries entries = WriteSettings(ChangedSettings());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Format", "1"},
        {"Layers/Choice", "150"},
        {"Display/DataFormat", "ASCII"},
        {"Display/TimeStamps", "SincePrevious"},
        {"Display/EchoSent", "true"},
        {"Display/BreakGapMs", "300"},
        {"ChannelA/LineEnding", "CRLF"},
        {"ChannelA/Escapes", "true"},
        {"ChannelB/Escapes", "false"},
        {"ChannelA/ParMod2", "NAM=MOD2 MAS=SLAVE  I1S='AT,Z' I2S='a=b|c' PNS='ATD 0\xC3\xA9'"},
        {"ChannelB/Macro4Name", "Ping \xC3\xA9"},
        {"ChannelB/Macro4Text", "ping\\r"},
        {"ChannelB/Macro4RepeatMs", "250"},
        {"ChannelA/Macro12Hex", "true"},
        {"Display/ChannelTools", "true"},
    };
    for (const auto& [key, value] : expected) {
        ASSERT_TRUE(entries.contains(key)) << key;
        EXPECT_EQ(entries.at(key), value) << key;
    }
    EXPECT_FALSE(entries.contains(std::string(kGeometryKey)));
}

// One value not usable: it alone keeps its default and is named; every other
// value of the file is read.
struct BadValue {
    const char* Key;
    std::optional<std::string> Value;  // none: not a text (a list, bytes)
};

void PrintTo(const BadValue& row, std::ostream* out) {
    *out << row.Key << '=' << (row.Value ? row.Value->substr(0, 40) : "(not a text)");
}

class SettingsBadValue : public ::testing::TestWithParam<BadValue> {};

TEST_P(SettingsBadValue, KeepsItsDefaultAndIsNamed) {
    const BadValue& row = GetParam();
    const tSettingsEntries changed = WriteSettings(ChangedSettings());
    tSettingsEntries entries = changed;
    ASSERT_TRUE(entries.contains(row.Key));
    entries[row.Key] = row.Value;

    const tSettingsRead read = ReadSettings(entries);
    EXPECT_EQ(read.Refused, "");
    EXPECT_EQ(read.Ignored, std::vector<std::string>{row.Key});
    tSettingsEntries expected = changed;
    expected[row.Key] = WriteSettings(tBenchSettings{}).at(row.Key);
    EXPECT_EQ(WriteSettings(read.Settings), expected);
}

const std::string kTooLong = "NAM=COM " + std::string(kMostSettingsText, 'x');

INSTANTIATE_TEST_SUITE_P(
    Rows, SettingsBadValue,
    ::testing::Values(
        BadValue{"Layers/Choice", "256"}, BadValue{"Layers/Choice", "-1"},
        BadValue{"Layers/Choice", "0x12"}, BadValue{"Layers/Choice", ""},
        BadValue{"Layers/Choice", "48"},  // protocol 3 names no layer
        BadValue{"Layers/Choice", "12"},  // middle 3
        BadValue{"Layers/Choice", "3"},   // hardware 3
        BadValue{"Layers/Choice", std::nullopt}, BadValue{"Display/DataFormat", "hex"},
        BadValue{"Display/DataFormat", "3"}, BadValue{"Display/TimeStamps", "On"},
        BadValue{"Display/EchoSent", "yes"}, BadValue{"Display/EchoSent", "1"},
        BadValue{"Display/BreakOnLineFeed", "TRUE"}, BadValue{"Display/BreakGapMs", "60001"},
        BadValue{"Display/BreakGapMs", "-1"}, BadValue{"Display/BreakGapMs", "1.5"},
        BadValue{"Display/BreakGapMs", " 5"}, BadValue{"Display/ScrollBack", "0"},
        BadValue{"Display/ScrollBack", "10000001"},
        BadValue{"Display/ScrollBack", "99999999999999999999999"},
        BadValue{"ChannelA/ParCom", "NAM=COM \xFF"},                 // no UTF-8
        BadValue{"ChannelA/ParCom", "NAM=COM DEV='/dev/\xE2\x82'"},  // a character cut short
        BadValue{"ChannelA/ParCom", kTooLong}, BadValue{"ChannelB/ParNet", std::nullopt},
        BadValue{"ChannelA/RepeatMs", "9"}, BadValue{"ChannelB/RepeatMs", "3600001"},
        BadValue{"ChannelA/Macro1RepeatMs", "-1"}, BadValue{"ChannelB/Macro12Hex", "yes"},
        BadValue{"ChannelB/Macro2Text", "\xFF"}, BadValue{"ChannelB/LineEnding", "CR LF"},
        BadValue{"ChannelA/Reconnect", std::nullopt}));

TEST(Settings, AFileThatIsNotTheBenchsIsNotUsedAtAll) {
    tSettingsEntries foreign;
    foreign["General/Theme"] = "dark";
    foreign["Layers/Choice"] = "1";
    tSettingsEntries otherFormats[3] = {WriteSettings(ChangedSettings()),
                                        WriteSettings(ChangedSettings()),
                                        WriteSettings(ChangedSettings())};
    otherFormats[0]["Format"] = "2";
    otherFormats[1]["Format"] = "one";
    otherFormats[2]["Format"] = std::nullopt;
    for (const tSettingsEntries& entries :
         {foreign, tSettingsEntries{}, otherFormats[0], otherFormats[1], otherFormats[2]}) {
        const tSettingsRead read = ReadSettings(entries);
        EXPECT_NE(read.Refused, "");
        EXPECT_TRUE(read.Ignored.empty());
        EXPECT_TRUE(read.Settings == tBenchSettings{});
    }
    EXPECT_EQ(ReadSettings(foreign).Refused, "it holds no settings of Test Wirelab");
}

TEST(Settings, UnknownKeysAreNamedAndMissingKeysKeepTheirDefaults) {
    tSettingsEntries entries;
    entries["Format"] = "1";
    entries["Display/EchoSent"] = "true";
    entries["Display/Colour"] = "blue";
    entries["ChannelC/ParCom"] = "NAM=COM";
    entries[std::string(kGeometryKey)] = std::nullopt;  // the window's to read
    const tSettingsRead read = ReadSettings(entries);
    EXPECT_EQ(read.Ignored, (std::vector<std::string>{"ChannelC/ParCom", "Display/Colour"}));
    tBenchSettings expected;
    expected.Display.EchoSent = true;
    EXPECT_TRUE(read.Settings == expected);
}

TEST(Settings, TheMessageNamesTheFileAndWhatWasNotUsed) {
    tSettingsRead read;
    EXPECT_EQ(IgnoredSettingsMessage("/home/u/.config/wirelab/wirelab.ini", read), "");

    read.Ignored = {"ChannelA/RepeatMs", "Layers/Choice"};
    EXPECT_EQ(IgnoredSettingsMessage("/c/wirelab.ini", read),
              "Some settings in /c/wirelab.ini were not used.\nNot valid or not known, so the "
              "defaults stand: ChannelA/RepeatMs, Layers/Choice.");

    read.Ignored.assign(20, "K");
    const std::string many = IgnoredSettingsMessage("/c/wirelab.ini", read);
    EXPECT_NE(many.find("K, K, K, K, K, K, K, K and 12 more."), std::string::npos) << many;

    read.Refused = "it holds no settings of Test Wirelab";
    const std::string refused = IgnoredSettingsMessage("/c/wirelab.ini", read);
    EXPECT_EQ(refused.substr(0, refused.find('\n')),
              "The settings in /c/wirelab.ini were not used: it holds no settings of Test "
              "Wirelab.");
}

// --- SIM secrets ------------------------------------------------------------------------

struct SecretRow {
    const char* Text;
    const char* Written;
};

TEST(Settings, TheValuesOfPINAndPUKKeysAreWrittenBlanked) {
    const SecretRow rows[] = {
        {"NAM=SMS PIN='1234' PUK='12345678' SCN='49'", "NAM=SMS PIN='' PUK='' SCN='49'"},
        {"nam=sms pin=1234 TXT=ON", "nam=sms pin='' TXT=ON"},
        {"PINCODE = '12''34' TXT=ON", "PINCODE = '' TXT=ON"},  // keys by three letters
        {"TYP=SMS|PIN='1'|PUK='2'", "TYP=SMS|PIN=''|PUK=''"},
        {"CNA PIN='1' DON PUK 99", "CNA PIN='' DON PUK ''"},  // after keys without a value
        {"NAM=COM COM=1 NAM=SMS PIN='1'", "NAM=COM COM=1 NAM=SMS PIN=''"},
        {"PIN='12", "PIN=''"},  // no closing quote
        {"PIN", "PIN"},         // no value to blank
        // Values are no keys, nor are the words of a quoted text.
        {"DNA=PINS COM=1", "DNA=PINS COM=1"},
        {"NAM=MOD2 I2S='ATE0 PIN=1' PNS='ATD'", "NAM=MOD2 I2S='ATE0 PIN=1' PNS='ATD'"},
        {"PI=1 PU=2", "PI=1 PU=2"},
    };
    for (const SecretRow& row : rows) EXPECT_EQ(WithoutSecrets(row.Text), row.Written) << row.Text;

    for (const char letter : {'A', 'B'}) {
        for (const std::string_view text :
             {DefParChn[letter], DefParPrt[letter], DefParLecom[letter], DefParMod2[letter],
              DefParMBox[letter], DefParCom[letter], DefParNet[letter]})
            EXPECT_EQ(WithoutSecrets(text), text);
    }

    tBenchSettings settings;
    settings.Texts[1].Com = "NAM=SMS PIN='8052' NAM=COM COM=1";
    EXPECT_EQ(WriteSettings(settings).at("ChannelB/ParCom"), "NAM=SMS PIN='' NAM=COM COM=1");
}

}  // namespace
}  // namespace wirelab::test
