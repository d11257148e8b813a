// Stand-in until the layer itself is built: carries the type name only.
#pragma once

#include "channels/ChnVirt.h"

namespace wirelab {

class tChnLecom : public TChnVirt {
public:
    tChnLecom() { SetTypeName("LECOM"); }
};

using TAddChnLecom = TAddLayer<tChnLecom>;

}  // namespace wirelab
