// What the tests of the built Halvora.vst3 share: a settings folder of their
// own and the host's view of the instrument's state.
#pragma once

#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/instance.h"
#include "support/temp_folder.h"

namespace bundle_test {

inline constexpr Steinberg::Vst::ParamID kPresetParam = 65537;
inline constexpr Steinberg::Vst::ParamID kInstrumentParams = 93;

// A settings folder of its own, so the user's halvora.ini is never touched.
class ScratchSettings {
public:
  const std::string& path() const { return folder_.path(); }

private:
  test_support::TempFolder folder_;
  test_support::ScopedEnv config_{"XDG_CONFIG_HOME", folder_.path()};
};

// The host's copy of every parameter against what the instrument plays: the
// real values its state carries after the marker, index and name.
inline void expectHostCopiesMatchState(vst3host::Instance& instance,
                                       const std::vector<uint8_t>& saved) {
  constexpr std::size_t kMarker = 13, kParams = kInstrumentParams;
  ASSERT_GT(saved.size(), kMarker + 8);
  int32_t nameLength = 0;
  std::memcpy(&nameLength, &saved[kMarker + 4], sizeof nameLength);
  const std::size_t values = kMarker + 8 + static_cast<std::size_t>(nameLength);
  ASSERT_EQ(saved.size(), values + kParams * sizeof(double) + 4);
  for (Steinberg::Vst::ParamID id = 0; id < kParams; ++id) {
    double plain = 0.0;
    std::memcpy(&plain, &saved[values + id * sizeof(double)], sizeof plain);
    EXPECT_NEAR(instance.normalized(id), instance.toNormalized(id, plain), 1e-9)
        << "parameter " << id;
  }
}

// The program index the state says is current.
inline int32_t stateProgram(const std::vector<uint8_t>& saved) {
  int32_t program = -1;
  if (saved.size() >= 17) std::memcpy(&program, &saved[13], sizeof program);
  return program;
}

} // namespace bundle_test
