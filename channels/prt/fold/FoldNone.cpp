// Processors without a folding kernel here: every block goes by the table.
#include "channels/prt/fold/Fold.h"

namespace wirelab::crc16 {

tBlock FoldKernel() {
    return nullptr;
}

}  // namespace wirelab::crc16
