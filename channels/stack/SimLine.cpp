#include "channels/stack/SimLine.h"

namespace wirelab {

std::string MailboxParams(const tMailBox& receive, const tMailBox& send) {
    return "NAM=MBOX RMB=" + std::to_string(receive.Handle()) +
           " SMB=" + std::to_string(send.Handle());
}

std::string tSimLine::Params(char side) const {
    return side == 'A' ? MailboxParams(toA_, toB_) : MailboxParams(toB_, toA_);
}

}  // namespace wirelab
