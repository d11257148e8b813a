// Two mailboxes crossed between two sides: what side A sends, side B receives.
// Tests of any layer stack build their bottom layers from Params().
#pragma once

#include <cstdint>
#include <string>

#include "channels/mbox/ChnMBox.h"
#include "channels/stack/SimLine.h"

namespace wirelab::test {

struct SimLine {
    explicit SimLine(std::uint16_t size = 1000) : toA(size), toB(size) {}

    // Parameter string of the bottom layer of side A ('A') or B ('B').
    std::string Params(char side, std::uint16_t lrb = 1000) const {
        const std::string boxes = side == 'A' ? MailboxParams(toA, toB) : MailboxParams(toB, toA);
        return boxes + " LRB=" + std::to_string(lrb);
    }

    tMailBox toA;  // A receives from it, B sends into it
    tMailBox toB;
};

}  // namespace wirelab::test
