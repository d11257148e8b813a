#pragma once
// A suite run with its scripted devices at each pace of a table
// (DevicePaces): TEST_P over a fixture made Paced, alone or beside a table of
// cases, and the tests named after the case and the pace.

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "tests/support/PacedLine.h"

namespace wirelab {

// The pace of a run: a pace alone, or the pace beside the case of a table.
inline const tDevicePace& PaceOf(const tDevicePace& pace) {
    return pace;
}
template <class Case>
const tDevicePace& PaceOf(const std::tuple<Case, tDevicePace>& param) {
    return std::get<1>(param);
}

// A fixture with its devices at the pace of the run: the fixture's
// UsePace(const tDevicePace&) sets them.
template <class Fixture, class Param = tDevicePace>
struct Paced : Fixture, ::testing::WithParamInterface<Param> {
    void SetUp() override {
        Fixture::SetUp();
        this->UsePace(PaceOf(this->GetParam()));
    }
};

// Test names: the case's, then the pace's.
struct tPaceNames {
    std::string operator()(const ::testing::TestParamInfo<tDevicePace>& info) const {
        return info.param.name;
    }
    template <class Case>
    std::string operator()(
        const ::testing::TestParamInfo<std::tuple<Case, tDevicePace>>& info) const {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    }
};
inline constexpr tPaceNames PaceName;

}  // namespace wirelab
