/*
 * Builds the one registry that type lookups by name and class number go through, and frees it at
 * the end; nothing but the global pointer is kept here.
 */
#include "channels/ChnStartUp.h"

#include "channels/Chn.h"
#include "channels/ChnCom.h"
#include "channels/ChnLecom.h"
#include "channels/ChnMBox.h"
#include "channels/ChnMod2.h"
#include "channels/ChnNet.h"
#include "channels/ChnPrt.h"
#include "channels/ChnSMS.h"
#include "channels/ChnVirt.h"

namespace wirelab {

void ChnStartUp() {
    // A second start changes nothing, so class numbers already handed out stay valid.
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
    // Null lets a later start build the registry afresh.
    ChnCollection = nullptr;
}

}  // namespace wirelab
