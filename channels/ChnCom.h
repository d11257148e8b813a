// Stand-in until the layer itself is built: carries the type name only.
#pragma once

#include "channels/ChnVirt.h"

namespace wirelab {

class tChnCom : public TChnVirt {
public:
    tChnCom() { SetTypeName("COM"); }
};

using TAddChnCom = TAddLayer<tChnCom>;

}  // namespace wirelab
