// Built with a later version than the project's (see CMakeLists.txt): the
// instrument reports the new version, yet the state it saves still opens
// with the format tag every stored project, program and bank carries, and
// it reads such a state back.
#include <gtest/gtest.h>

#include <string>

#include "identity/version.h"
#include "programs/halvora_fixture.h"

namespace programs_test {
namespace {

using BumpedVersion = HalvoraTest;

TEST_F(BumpedVersion, SavesAndReadsTheStateUnderTheSameTag) {
  ASSERT_STREQ(halvora::kVersionText, HALVORA_BUMPED_VERSION)
      << "not built with the bumped version";
  qm::BoundedString version;
  plug->GetPluginVersionStr(version);
  EXPECT_EQ(std::string(version.Get()), std::string("v") + HALVORA_BUMPED_VERSION);

  plug->SetCurrentPresetIdx(2);
  setValues(nonDefaultValues());
  qm::IByteChunk chunk;
  ASSERT_TRUE(plug->SerializeState(chunk));
  EXPECT_EQ(bytes(chunk).substr(0, 13), "Halvora_1.1.3");

  const std::vector<double> saved = values();
  for (int i = 0; i < plug->NParams(); ++i) plug->GetParam(i)->Set(plug->GetParam(i)->GetDefault());
  ASSERT_NE(values(), saved);
  EXPECT_EQ(plug->UnserializeState(chunk, 0), chunk.Size());
  EXPECT_EQ(values(), saved);
}

} // namespace
} // namespace programs_test
