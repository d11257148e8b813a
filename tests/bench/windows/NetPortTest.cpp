// The window with channel A on a serial port that ser2net offers on the
// loopback and channel B on the serial port at the other end of the cable:
// framed packets cross both ways, and ser2net going away shows at once and,
// with reconnect on, channel A is built again when it is back.
#include <QLineEdit>

#include <memory>
#include <string>

#include "tests/bench/windows/GuiFixture.h"
#include "tests/support/NetFixture.h"
#include "tests/support/PollUntil.h"
#include "tests/support/PtyCable.h"
#include "tests/support/Ser2net.h"

namespace wirelab::test {
namespace {

struct OnSer2net : GuiFixture {
    void SetUp() override {
        GuiFixture::SetUp();
        if (Ser2net::Program().empty())
            GTEST_SKIP() << "ser2net is not installed (Debian package ser2net; "
                            "scripts/install-deps installs it)";
        server = std::make_unique<Ser2net>(cable.A().SlaveName());
        ASSERT_TRUE(server->Running()) << server->Error();
        Choose("ComboBoxPrt", "ChnPrt");
        Choose("ComboBoxHW", "ChnNet");
        Click("RadioButtonAscii");
        SetEdit("EditParamHW_A", NetKeys(server->Rfc2217Port()) + " BD=115200 LRB=1000");
        SetEdit("EditParamHW_B", "NAM=COM " + cable.B().DevKey() + " BD=115200 LRB=1000");
    }
    void TearDown() override {
        GuiFixture::TearDown();
        server.reset();
    }

    void SetEdit(const char* name, const std::string& text) {
        Find<QLineEdit>(name)->setText(QString::fromStdString(text));
    }
    QString Name() const { return QString("127.0.0.1:%1").arg(server->Rfc2217Port()); }

    // ser2net and the cable are real: the window is moved on until done
    // holds (bounded by the wall clock); time passes only in Step().
    bool Drive(const std::function<bool()>& done) {
        return PollUntil(
            [&] {
                cable.Carry();
                form->MakeChannels();
                return done();
            },
            kRealTimeWait);
    }
    bool Connected(char letter) {
        return Drive([&] { return StateText(letter) == "Channel is Connected"; });
    }
    bool ConnectBoth() {
        Click("ButtonChnABInit");
        return Connected('A') && Connected('B');
    }
    // One stopwatch step; then both channels are moved on until they rest.
    void Step() {
        tTimer::TickAll();
        Drive([] { return Channels['A']->ChannelInStabilState(); });
    }
    // Sends the message from one side and waits for it in the other's list.
    bool Crosses(char from, const QString& message) {
        const char to = from == 'A' ? 'B' : 'A';
        Find<QLineEdit>(from == 'A' ? "EditComPrtAData" : "EditComPrtBData")->setText(message);
        Click(from == 'A' ? "ButtonChnASend" : "ButtonChnBSend");
        return Drive([&] { return Lines(to).contains(message); });
    }

    NullModemCable cable;
    std::unique_ptr<Ser2net> server;
};

TEST_F(OnSer2net, FramedPacketsCrossBetweenTheNetworkPortAndTheSerialPort) {
    ASSERT_TRUE(ConnectBoth());
    EXPECT_TRUE(Crosses('A', "from A over RFC 2217"));
    EXPECT_TRUE(Crosses('B', "from B over the cable"));
    EXPECT_TRUE(Crosses('A', "and back again"));
    EXPECT_EQ(Lines('A'), QStringList{"from B over the cable"});
    EXPECT_EQ(Lines('B'), (QStringList{"from A over RFC 2217", "and back again"}));
    EXPECT_TRUE(Find<QWidget>("CheckDTRA")->isEnabled()) << "RFC 2217 carries the modem lines";
}

TEST_F(OnSer2net, TheServerGoingShowsAtOnceAndWithReconnectAIsBackWhenItIs) {
    Click("CheckReconnectA");
    ASSERT_TRUE(ConnectBoth());
    server->Stop();
    // The state line goes straight from connected to gone.
    QStringList states{StateText('A')};
    ASSERT_TRUE(Drive([&] {
        if (states.last() != StateText('A')) states << StateText('A');
        return StateText('A').startsWith(Name());
    }));
    EXPECT_EQ(states, (QStringList{"Channel is Connected", Name() + " gone, waiting"}));
    EXPECT_EQ(Lines('A'), QStringList{Name() + " gone: connection closed by peer " + Name()});
    EXPECT_FALSE(Find<QWidget>("CheckDTRA")->isEnabled());

    // Refused while ser2net is away: one attempt each 19 steps of 55 ms.
    for (int step = 0; step < 2 * 19; ++step) Step();
    EXPECT_EQ(StateText('A'), Name() + " gone, waiting (2)");
    EXPECT_TRUE(Lines('A').contains("ChConnect Error in NET \"Connection refused\": connect to " +
                                    Name() + " failed: Connection refused"));

    ASSERT_TRUE(server->Restart()) << server->Error();
    PollUntil([&] { return StateText('A') == "Channel is Connected"; }, [&] { Step(); },
              tBound::Steps(19));
    ASSERT_EQ(StateText('A'), "Channel is Connected");
    EXPECT_EQ(Lines('A').last(), "Reconnected to " + Name());
    EXPECT_EQ(StateText('B'), "Channel is Connected") << "B on the cable stayed";
    EXPECT_TRUE(Crosses('A', "after the restart"));
    EXPECT_TRUE(Crosses('B', "and the answer"));
}

}  // namespace
}  // namespace wirelab::test
