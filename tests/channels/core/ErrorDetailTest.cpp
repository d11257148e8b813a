// The detail of the latest error: what a refused parameter item or a failed
// connect was about, while the result codes stay as they were.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "channels/prt/ChnPrt.h"
#include "channels/serial/ChnCom.h"
#include "tests/channels/serial/ChnComFixture.h"
#include "tests/support/Codes.h"
#include "tests/support/FakeSerialPort.h"
#include "tests/support/PtyPair.h"
#include "tests/support/StackFixture.h"

namespace wirelab {
namespace {

struct RefusedItemCase {
    const char* text;    // given to a PRT layer over COM
    tChnResult result;   // unchanged by the detail
    const char* detail;  // the item as written
};

std::ostream& operator<<(std::ostream& out, const RefusedItemCase& c) {
    return out << c.text;
}

class RefusedItem : public RegistryFixture,
                    public ::testing::WithParamInterface<RefusedItemCase> {};

TEST_P(RefusedItem, IsTheKeyAndValueAsWritten) {
    auto prt = MakeLayer<tChnPrt>();
    prt->ChSetParam(GetParam().text);
    EXPECT_EQ(prt->ChResult(), GetParam().result);
    EXPECT_EQ(prt->ChErrorDetail(), GetParam().detail);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedItem,
    ::testing::Values(
        RefusedItemCase{"NAM=PRT NOD=1 NAM=COM COM=1 BD=96OO BIT=8", kCom | kParamStringError,
                        "BD=96OO"},
        RefusedItemCase{"NOD=1O DNO=2", kPrt | kParamStringError, "NOD=1O"},
        RefusedItemCase{"NAM=PRT | NAM=COM DEV=/dev/ttyUSB0 BD=9600", kCom | kParamStringError,
                        "DEV=/dev/ttyUSB0"},
        RefusedItemCase{"NAM=PRT LSB=1000 NAM=NOSUCH COM=1", kPrt | kNextNotExists, "NAM=NOSUCH"},
        RefusedItemCase{"LSB=1000 FOO='a b' NOD=1", kPrt | kParamStringError, "FOO='a b'"},
        RefusedItemCase{"  PAR", kPrt | kParamStringError, "PAR"}));

TEST_F(RegistryFixture, AParameterTextTakenWholeClearsTheDetail) {
    auto com = MakeLayer<tChnCom>();
    com->ChSetParam("BD=96OO");
    ASSERT_EQ(com->ChResult(), kCom | kParamStringError);
    ASSERT_EQ(com->ChErrorDetail(), "BD=96OO");
    com->ChSetParam("BD=9600");
    EXPECT_EQ(com->ChResult(), 0);
    EXPECT_EQ(com->ChErrorDetail(), "");
}

// Connects a COM layer to a device and gives the result and the detail.
struct ConnectOutcome {
    tChnResult result;
    std::string detail;
};

ConnectOutcome ConnectTo(tChnCom& com, const std::string& keys) {
    com.ChSetParam(keys);
    com.ChResult();
    com.ChOpen();
    com.ChConnect();
    return {com.ChResult(), com.ChErrorDetail()};
}

struct ConnectCase {
    const char* keys;
    const char* detail;
};

std::ostream& operator<<(std::ostream& out, const ConnectCase& c) {
    return out << c.keys;
}

class FailedConnect : public RegistryFixture, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(FailedConnect, NamesTheDeviceAndTheReason) {
    auto com = MakeLayer<tChnCom>();
    const ConnectOutcome outcome = ConnectTo(*com, GetParam().keys);
    EXPECT_EQ(outcome.result, kCom | kConnectError);
    EXPECT_EQ(outcome.detail, GetParam().detail);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, FailedConnect,
    ::testing::Values(ConnectCase{"DEV='/dev/wirelab-no-such-tty'",
                                  "/dev/wirelab-no-such-tty: No such file or directory"},
                      ConnectCase{"DEV='/tmp/ttyS0'", "/tmp/ttyS0: No such file or directory"},
                      ConnectCase{"DEV='/tmp'", "/tmp: not a terminal"},
                      ConnectCase{"DEV='/dev/null'", "/dev/null: not a terminal"},
                      ConnectCase{"ADD=$1234", "no device: give COM=n or DEV='path'"}));

TEST_F(RegistryFixture, APortHeldByAnotherLayerIsNamedInUse) {
    PtyPair pty;
    auto first = MakeLayer<tChnCom>();
    ASSERT_EQ(ConnectTo(*first, pty.DevKey()).result, 0);
    auto second = MakeLayer<tChnCom>();
    const ConnectOutcome outcome = ConnectTo(*second, pty.DevKey());
    EXPECT_EQ(outcome.result, kCom | kConnectError);
    EXPECT_EQ(outcome.detail, pty.SlaveName() + ": in use by another program");
}

TEST_F(ComFixture, ADriverThatRefusesTheLineSettingsIsNamedWithThem) {
    port.Fail(tFakeOp::Configure, tPortStatus::Unsupported);
    const ConnectOutcome outcome = ConnectTo(*com, "DEV='fake-com' BD=250000 BIT=7 PAR=E STO=2");
    EXPECT_EQ(outcome.result, kCom | kConnectError);
    EXPECT_EQ(outcome.detail, "fake-com: BD=250000 BIT=7 PAR=E STO=2: not supported by the driver");
    EXPECT_FALSE(port.IsOpen());

    port.Fail(tFakeOp::Configure, tPortStatus::Ok);
    com->ChClose();
    EXPECT_EQ(ConnectTo(*com, "DEV='fake-com'").detail, "") << "a good connect clears it";
}

TEST_F(ComFixture, AFakeDeviceThatCannotBeOpenedIsNamedWithItsStatus) {
    port.Fail(tFakeOp::Open, tPortStatus::Busy);
    EXPECT_EQ(ConnectTo(*com, "DEV='fake-com'").detail, "fake-com: in use by another program");
}

// The stack answers with the newest detail of any of its layers.
TEST_F(RegistryFixture, AStackAnswersWithTheDetailSetLast) {
    auto prt = MakeLayer<tChnPrt>();
    prt->ChSetParam("NAM=PRT NOD=1 DNO=2 LSB=1000 NAM=COM DEV='/dev/wirelab-no-such-tty'");
    ASSERT_EQ(prt->ChResult(), 0);
    prt->ChOpen();
    prt->ChResult();
    prt->ChConnect();
    EXPECT_EQ(prt->ChResult(), kCom | kConnectError);
    EXPECT_EQ(prt->ChErrorDetail(), "/dev/wirelab-no-such-tty: No such file or directory");

    prt->ChSetParam("NOD=x");
    EXPECT_EQ(prt->ChResult(), kPrt | kParamStringError);
    EXPECT_EQ(prt->ChErrorDetail(), "NOD=x");
}

}  // namespace
}  // namespace wirelab
