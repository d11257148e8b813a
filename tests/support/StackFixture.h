// Fixtures shared by the channel tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "channels/core/ChnVirt.h"
#include "channels/stack/ChnStartUp.h"

namespace wirelab {

// A registry filled as at program start, freed after the test.
struct RegistryFixture : ::testing::Test {
    void SetUp() override { ChnStartUp(); }
    void TearDown() override { ChnShutDown(); }
};

using ChnPtr = std::unique_ptr<TChnVirt, ChnDeleter>;

template <class Layer>
std::unique_ptr<Layer, ChnDeleter> MakeLayer() {
    return std::unique_ptr<Layer, ChnDeleter>(new Layer());
}

}  // namespace wirelab
