// Stand-in until the layer itself is built: carries the type name only.
#pragma once

#include "channels/ChnVirt.h"

namespace wirelab {

class tChnSMS : public TChnVirt {
public:
    tChnSMS() { SetTypeName("SMS"); }
};

using TAddChnSMS = TAddLayer<tChnSMS>;

}  // namespace wirelab
