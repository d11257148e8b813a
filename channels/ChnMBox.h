// Stand-in until the layer itself is built: carries the type name only.
#pragma once

#include "channels/ChnVirt.h"

namespace wirelab {

class tChnMBox : public TChnVirt {
public:
    tChnMBox() { SetTypeName("MBOX"); }
};

using tAddChnMBox = TAddLayer<tChnMBox>;

}  // namespace wirelab
