// Stand-in until the layer itself is built: carries the type name only.
#pragma once

#include "channels/ChnVirt.h"

namespace wirelab {

class tChnPrt : public TChnVirt {
public:
    tChnPrt() { SetTypeName("PRT"); }
};

using tAddChnPrt = TAddLayer<tChnPrt>;

}  // namespace wirelab
