#include "channels/stack/ChnStartUp.h"

#include "channels/core/Chn.h"
#include "channels/core/ChnVirt.h"
#include "channels/lecom/ChnLecom.h"
#include "channels/mbox/ChnMBox.h"
#include "channels/modem/ChnMod2.h"
#include "channels/net/ChnNet.h"
#include "channels/prt/ChnPrt.h"
#include "channels/serial/ChnCom.h"
#include "channels/sms/ChnSMS.h"

namespace wirelab {

void ChnStartUp() {
    if (ChnCollection != nullptr) return;
    ChnCollection = new TChnCollection();
    // The order is binding: class numbers are the registration positions.
    ChnCollection->Insert(new TAddChnVirt());
    ChnCollection->Insert(new tAddChnPrt());
    ChnCollection->Insert(new TAddChnCom());
    ChnCollection->Insert(new TAddChn());
    ChnCollection->Insert(new TAddChnLecom());
    ChnCollection->Insert(new tAddChnMBox());
    ChnCollection->Insert(new TAddChnMod2());
    ChnCollection->Insert(new TAddChnSMS());
    ChnCollection->Insert(new TAddChnNet());
}

void ChnShutDown() {
    delete ChnCollection;
    ChnCollection = nullptr;
}

}  // namespace wirelab
