#pragma once
// Two pseudo-terminal pairs whose master sides the test joins, as a
// null-modem cable joins two serial ports (tests/support/Cable.h).

#include "tests/support/Cable.h"
#include "tests/support/PtyPair.h"

namespace wirelab {

using NullModemCable = PtyCable<PtyPair>;

}  // namespace wirelab
