#pragma once
// LECOM records as the bench shows them, shared by the bench and wirelab-cli.

#include <string>

#include "channels/lecom/LecomMsg.h"

namespace wirelab {

// A real in general format with 11 significant digits: plain notation for at
// most 11 digits before the point and magnitudes from 0.00001 on, otherwise
// scientific ("1.5E20", "-2E-7"); trailing zeros dropped, "." as the point.
std::string RealText(double value);

// What a master receives: a control reply ("Reply: ACK", "Reply: NAK",
// "Reply: Err Crc", "Reply: Unknown Code"), a reply with its code and value,
// or "Received Wrong Message".
std::string LecomMasterLine(const tLecomMsg& msg);

// What a slave receives: a read request ("Read   Code:1000  SubCode:0") or a
// write request with its value; "" for any other kind.
std::string LecomSlaveLine(const tLecomMsg& msg);

}  // namespace wirelab
