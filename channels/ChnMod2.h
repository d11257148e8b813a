// Stand-in until the layer itself is built: carries the type name only.
#pragma once

#include "channels/ChnVirt.h"

namespace wirelab {

class tChnMod2 : public TChnVirt {
public:
    tChnMod2() { SetTypeName("MOD2"); }
};

using TAddChnMod2 = TAddLayer<tChnMod2>;

}  // namespace wirelab
