#include "framework/plugin_api_base.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_host_link.h"
#include "test_plugin.h"

namespace {

using Calls = std::vector<std::string>;

class PluginAPIBaseTest : public ::testing::Test {
protected:
  // Only the host link is connected here; SetEditorConnection is left to each test.
  PluginAPIBaseTest() { plugin.SetHostLink(&host); }

  test_support::RecordingHostLink host;
  test_support::RecordingEditor editor;
  test_support::RecordingPlugin plugin;
};

TEST_F(PluginAPIBaseTest, SetHostIdentifiesThenRunsTheHook) {
  // The version word packs major, minor and patch in bytes 16, 8 and 0, and the decimal form is
  // major*10000 + minor*100 + patch, so 12.0.3 gives 120003.
  plugin.SetHost("Steinberg Cubase Pro", (12 << 16) | (0 << 8) | 3);
  EXPECT_EQ(plugin.GetHost(), qm::kHostCubase);
  EXPECT_EQ(plugin.GetHostVersion(true), 120003);
  EXPECT_EQ(plugin.calls, Calls{"hostIdentified"});

  // An empty name with version 0 identifies no host.
  plugin.SetHost("", 0);
  EXPECT_EQ(plugin.GetHost(), qm::kHostUnknown);
}

TEST_F(PluginAPIBaseTest, ParamResetVisitsEveryParameterInIndexOrder) {
  plugin.OnParamReset(qm::kReset);
  // Each of the 93 parameters gets one OnParamChange and one OnParamChangeUI, with offset -1, and
  // nothing reaches the host.
  ASSERT_EQ(plugin.calls.size(), 2u * 93u);
  for (int i = 0; i < 93; ++i) {
    EXPECT_EQ(plugin.calls[2 * i], "change " + std::to_string(i) + " 0 -1");
    EXPECT_EQ(plugin.calls[2 * i + 1], "changeUI " + std::to_string(i) + " 0");
  }
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(PluginAPIBaseTest, SetParameterValueInformsTheHostWithoutAGesture) {
  plugin.SetParameterValue(7, 0.25);
  // Normalised 0.25 on the 0..10 range of the test parameters is 2.5.
  EXPECT_EQ(plugin.GetParam(7)->Value(), 2.5);
  EXPECT_EQ(host.calls, Calls{"inform 7 0.250000"});
  EXPECT_EQ(plugin.calls, Calls{"change 7 3 -1"});

  // Index 93 is one past the last parameter, so nothing reaches the host.
  plugin.SetParameterValue(93, 0.5); // no such parameter
  EXPECT_EQ(host.calls.size(), 1u);
}

TEST_F(PluginAPIBaseTest, ValueFromTheEditorReachesHostAndPluginInOrder) {
  plugin.BeginInformHostOfParamChangeFromUI(3);
  plugin.SendParameterValueFromUI(3, 0.5);
  plugin.EndInformHostOfParamChangeFromUI(3);
  // set comes before inform, and both sit inside the begin/end gesture.
  EXPECT_EQ(host.calls, (Calls{"begin 3", "set 3 0.500000", "inform 3 0.500000", "end 3"}));
  EXPECT_EQ(plugin.calls, (Calls{"change 3 3 -1", "changeUI 3 3"}));
  EXPECT_EQ(plugin.GetParam(3)->Value(), 5.0);

  // Indices -1 and 200 are out of range and add no host calls.
  plugin.BeginInformHostOfParamChangeFromUI(-1);
  plugin.SendParameterValueFromUI(200, 0.5);
  EXPECT_EQ(host.calls.size(), 4u);
}

TEST_F(PluginAPIBaseTest, DelegateValuesReachTheEditorOnlyWhileItIsOpen) {
  // With no editor connected, only the plug-in's UI hook runs.
  plugin.SendParameterValueFromDelegate(2, 5.0, false);
  EXPECT_TRUE(editor.values.empty());
  EXPECT_EQ(plugin.calls, Calls{"changeUI 2 4"});

  plugin.SetEditorConnection(&editor);
  // With false the real value 2.5 on 0..10 is sent as 0.25; with true, 0.75 passes through as
  // already normalised.
  plugin.SendParameterValueFromDelegate(2, 2.5, false); // a real value is normalised first
  plugin.SendParameterValueFromDelegate(4, 0.75, true);
  const std::vector<std::pair<int, double>> expected = {{2, 0.25}, {4, 0.75}};
  EXPECT_EQ(editor.values, expected);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(PluginAPIBaseTest, OpeningTheEditorPushesEveryValue) {
  plugin.GetParam(10)->Set(10.0);
  plugin.SetEditorConnection(&editor);
  plugin.OnUIOpen();
  ASSERT_EQ(editor.values.size(), 93u);
  for (int i = 0; i < 93; ++i) {
    EXPECT_EQ(editor.values[i].first, i);
    // Only parameter 10, set to its maximum of 10.0, shows 1.0.
    EXPECT_EQ(editor.values[i].second, i == 10 ? 1.0 : 0.0);
  }
}

TEST_F(PluginAPIBaseTest, DirtyParametersSendsEveryValueInOneGroupEdit) {
  plugin.GetParam(1)->Set(5.0);
  plugin.DirtyParametersFromUI();
  // Every value is a gesture of its own inside the group, so hosts that
  // record only gestures see each one.
  ASSERT_EQ(host.calls.size(), 2u + 4u * 93u);
  EXPECT_EQ(host.calls.front(), "beginGroup");
  EXPECT_EQ(host.calls.back(), "endGroup");
  // beginGroup is at 0 and each parameter takes four entries (set, begin, inform, end), so
  // parameter 1 starts at 1 + 4*1 = 5.
  EXPECT_EQ(host.calls[5], "set 1 0.500000");
  EXPECT_EQ(host.calls[6], "begin 1");
  EXPECT_EQ(host.calls[7], "inform 1 0.500000");
  EXPECT_EQ(host.calls[8], "end 1");
}

TEST_F(PluginAPIBaseTest, EditorResizeAsksTheHostOnlyForANewSize) {
  // 988x696 is already the current size, so no request is made; EditorResizeFromUI asks the host
  // only when its last argument is true.
  EXPECT_TRUE(plugin.EditorResize(988, 696));
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(plugin.EditorResizeFromUI(600, 400, false));
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(plugin.EditorResizeFromUI(1482, 1044, true));
  EXPECT_EQ(host.calls, Calls{"resize 1482x1044"});
  EXPECT_EQ(plugin.GetEditorWidth(), 1482);

  host.acceptResize = false;
  // The refused request returns false, but the new size is still stored.
  EXPECT_FALSE(plugin.EditorResize(494, 348));
  EXPECT_EQ(plugin.GetEditorHeight(), 348); // stored either way
}

TEST_F(PluginAPIBaseTest, IdleTickHandsProcessorMidiToTheEditorThenIdles) {
  plugin.SetEditorConnection(&editor);
  for (int i = 0; i < 33; ++i) {
    // The ring from the processor to the editor holds 32 messages, so the 33rd push fails.
    EXPECT_EQ(plugin.PushMidiMsgFromProcessor(qm::IMidiMsg::NoteOn(i, 100, 0)), i < 32);
  }
  // One tick hands each pending message to both the editor and OnMidiMsgUI, then calls OnIdle.
  plugin.OnIdleTick();
  ASSERT_EQ(editor.midi.size(), 32u);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(editor.midi[i].mData1, i);
  EXPECT_EQ(plugin.midiUI.size(), 32u);
  EXPECT_EQ(plugin.calls, Calls{"idle"});

  // With the editor closed the ring is still emptied, so stale notes never
  // arrive when it opens again.
  plugin.SetEditorConnection(nullptr);
  plugin.PushMidiMsgFromProcessor(qm::IMidiMsg::NoteOn(1, 1, 0));
  plugin.OnIdleTick();
  plugin.SetEditorConnection(&editor);
  plugin.OnIdleTick();
  EXPECT_EQ(editor.midi.size(), 32u);
  EXPECT_EQ(plugin.calls, (Calls{"idle", "idle", "idle"}));
}

TEST_F(PluginAPIBaseTest, SysExQueuesRefuseOversizedMessagesAndDropWhenFull) {
  const uint8_t bytes[] = {0xF0, 0x7E, 0xF7};
  const qm::ISysEx msg{0, bytes, 3};
  // The processor's SysEx queue holds 4 messages, so the fifth push fails.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(plugin.PushSysexMsgFromProcessor(msg), i < 4);
  uint8_t big[qm::SysExData::kMaxBytes + 1] = {};
  // Messages larger than kMaxBytes, or with no data, are refused from the editor.
  EXPECT_FALSE(plugin.SendSysexMsgFromUI({0, big, static_cast<int>(sizeof(big))}));
  EXPECT_FALSE(plugin.SendSysexMsgFromUI({0, nullptr, 3}));
  EXPECT_TRUE(plugin.SendSysexMsgFromUI(msg));

  plugin.SetEditorConnection(&editor);
  plugin.OnIdleTick();
  // The count is 4, so the message sent from the UI does not reach the editor on this tick.
  EXPECT_EQ(editor.sysex, 4);
}

} // namespace
