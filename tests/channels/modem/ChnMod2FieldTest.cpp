// The modem layer against a modem as the field has them, at every pace: its
// answers at the line rate, unsolicited lines among them, a reset that takes
// its time, init strings written in lower case.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "channels/modem/ChnMod2.h"
#include "tests/channels/modem/ModemFixture.h"
#include "tests/support/PacedLine.h"
#include "tests/support/Unsolicited.h"

namespace wirelab {
namespace {

using S = tModemState;

// No wait for a second answer to the dial: an answer that is not the dial's
// own makes a failed dial at once.
const std::string kMaster =
    "NAM=MOD2 MAS=MASTER I1S='ATZ' I2S='ATL1M3' I3S='ATS0=1' PNS='ATD' PNN='42' REP=1 DIL=500 "
    "DIH=500 DHL=500 DHH=500 DI1=500 DI2=0 DI3=0 QD2=0";

using ModemAtPace = Paced<OneModem>;

// The OK of ATZ comes after the next command has gone; it is not taken for
// the answer of a later one.
TEST_P(ModemAtPace, ASlowResetIsNotTheAnswerOfALaterCommand) {
    a.Build(kMaster);
    a.Modem().Script("ATZ", {{"OK", 1300}});
    a.Modem().ScriptDial({{"CONNECT 9600", 1000}});
    a.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return Connected(); }, 30000));
    EXPECT_EQ(a.Modem().Dials(), 1);
    EXPECT_TRUE(a.Results().empty());
}

// Init strings as a user may write them, echoed as they were written.
TEST_P(ModemAtPace, InitStringsInLowerCaseConnect) {
    a.Build(kMaster + " I1S='atz' I2S='atl1m3' I3S='ats0=1' PNS='atd'");
    a.Modem().ScriptDial({{"CONNECT 9600", 1000}});
    a.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return Connected(); }, 30000));
    EXPECT_EQ(a.Modem().Dials(), 1);
    EXPECT_EQ(a.Modem().Commands(), (std::vector<std::string>{"atz", "atl1m3", "ats0=1", "atd42"}));
    EXPECT_TRUE(a.Results().empty());
}

INSTANTIATE_TEST_SUITE_P(Paces, ModemAtPace, ::testing::ValuesIn(DevicePaces()), PaceName);

struct tPlace {
    const char* name;
    tAnswerPlace place;
};

void PrintTo(const tPlace& place, std::ostream* os) {
    *os << place.name;
}

using ModemUnsolicited = Paced<OneModem, std::tuple<tPlace, tDevicePace>>;

// A RING in every answer before the carrier, at the place: one dial
// connects, with the commands it takes without.
TEST_P(ModemUnsolicited, ARingInEveryAnswerChangesNothing) {
    a.Build(kMaster);
    for (const char* command : {"ATZ", "ATL1M3", "ATS0=1"})
        a.Modem().unsolicited.Add(command, std::get<0>(GetParam()).place, "RING", true);
    a.Modem().unsolicited.Add("ATD", tAnswerPlace::Before, "RING", true);
    a.Modem().ScriptDial({{"CONNECT 9600", 1000}});
    a.OpenAndConnect();
    ASSERT_TRUE(RunUntil([&] { return Connected(); }, 30000));
    EXPECT_EQ(a.Modem().Commands(), (std::vector<std::string>{"ATZ", "ATL1M3", "ATS0=1", "ATD42"}));
    EXPECT_TRUE(a.Results().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Places, ModemUnsolicited,
    ::testing::Combine(::testing::Values(tPlace{"Before", tAnswerPlace::Before},
                                         tPlace{"BeforeFinal", tAnswerPlace::BeforeFinal},
                                         tPlace{"After", tAnswerPlace::After}),
                       ::testing::ValuesIn(DevicePaces())),
    PaceName);

}  // namespace
}  // namespace wirelab
