// Stand-in until the channel layers are in place: the public surface of the
// controller, without behaviour.
#include "bench/Controller.h"

#include <stdexcept>

namespace wirelab {

std::uint8_t ChnHierarchy = 0;
std::uint8_t DataFormat = 1;
tChannelPair Channels;

const tLetterTable DefParChn{"NAM=CHN", "NAM=CHN"};
const tLetterTable DefParPrt{"NAM=PRT NOD=1 DNO=2 LSB=1000", "NAM=PRT NOD=2 DNO=1 LSB=1000"};
const tLetterTable DefParLecom{"NAM=LECOM NOD=1 DNO=2 SCD=ON LSB=1000 MAS=MASTER",
                               "NAM=LECOM NOD=2 DNO=1 SCD=ON LSB=1000 MAS=SLAVE"};
// The slave's modem text has two blanks after MAS=SLAVE.
const tLetterTable DefParMod2{
    "NAM=MOD2 MAS=MASTER I1S='ATZ' I2S='ATL1M3' I3S='ATS0=1' PNS='ATD' REP=1 DES=500 DIL=500 DIH=500 DHL=500 "
    "DHH=500 QD1=35000",
    "NAM=MOD2 MAS=SLAVE  I1S='ATZ' I2S='ATL1M3' I3S='ATS0=1' PNS='ATD' REP=1 DES=500 DIL=500 DIH=500 DHL=500 "
    "DHH=500 QD1=35000"};
const tLetterTable DefParMBox{"NAM=MBOX", "NAM=MBOX"};
const tLetterTable DefParCom{"NAM=COM COM=1 BD=9600 BIT=8 PAR=N STO=1 LRB=1000",
                             "NAM=COM COM=2 BD=9600 BIT=8 PAR=N STO=1 LRB=1000"};

std::unique_ptr<tChannel>& tChannelPair::operator[](char letter) {
    if (letter == 'A') return A;
    if (letter == 'B') return B;
    throw std::out_of_range("channel letter must be A or B");
}

tChannel::tChannel(char letter, const tChannelViews& views) : letter_(letter), views_(views) {}
tChannel::~tChannel() = default;
void tChannel::tFreeChn::operator()(TChnVirt*) const {}
void tChannel::InitChn() {}
void tChannel::DoneChn() {}
void tChannel::MakeChn() {}
bool tChannel::ChannelInStabilState() const { return true; }
std::string tChannel::ErrorStr(tChnResult) { return "Ok"; }
std::string tChannel::ChannelParamStr() const { return {}; }
void tChannel::LoadParChn() {}
void tChannel::SaveParChn() {}
void tChannel::SendChn() {}
void tChannel::ReadChn() {}

}  // namespace wirelab
