// The binding in-process around an instrument that records what reaches it,
// for what the ABI alone cannot show: the messages the instrument receives,
// the partial apply of a broken state and the allocation-free audio path.
#include "framework/vst3/plugin_vst3.h"

#include "core/halvora.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "binding/bundle_fixture.h"

#include "host/component_handler.h"
#include "host/event_list.h"
#include "host/host_application.h"
#include "host/memory_stream.h"
#include "host/parameter_changes.h"
#include "host/utf16.h"
#include "pluginterfaces/vst/ivstcontextmenu.h"
#include "support/allocation_counter.h"
#include "support/lock_counter.h"
#include "support/temp_folder.h"

namespace {

using namespace Steinberg;

using namespace Steinberg::Vst;
using qm::IMidiMsg;

// Echoes every message to the MIDI output (like MIDI thru) and keeps its
// state as the parameter values, read back one by one.
class RecordingHalvora : public Halvora {
public:
  // At most 64 messages are kept; any beyond that are still echoed but not recorded.
  static constexpr int kMaxRecorded = 64;

  void ProcessMidiMsg(const IMidiMsg& msg) override {
    if (nReceived < kMaxRecorded) received[static_cast<size_t>(nReceived++)] = msg;
    // Echoing lets the output-event test see what the instrument sent.
    SendMidiMsg(msg);
  }
  // Writes one double per parameter in index order, so 93 parameters give 744 bytes; the first
  // failed Put fails the whole save.
  bool SerializeState(qm::IByteChunk& chunk) const override {
    for (int i = 0; i < NParams(); ++i) {
      const double value = GetParam(i)->Value();
      if (chunk.Put(&value) < 0) return false;
    }
    return true;
  }
  // Reads doubles in index order and applies each one as soon as it is read. At the first failed
  // Get, pos goes negative, the loop stops and that value is returned, so the parameters read
  // before it stay applied.
  int UnserializeState(const qm::IByteChunk& chunk, int pos) override {
    for (int i = 0; i < NParams() && pos >= 0; ++i) {
      double value = 0.0;
      pos = chunk.Get(&value, pos);
      if (pos >= 0) GetParam(i)->Set(value);
    }
    return pos;
  }

  std::array<IMidiMsg, kMaxRecorded> received{};
  int nReceived = 0;
};

// Builds the binding in-process around a RecordingHalvora. Before each test it initializes, sets
// up 64-sample 32-bit realtime processing at 48 kHz, activates it and starts processing.
class Binding : public ::testing::Test {
protected:
  static constexpr int32 kBlock = 64;

  void SetUp() override {
    // config is built before SetUp and points XDG_CONFIG_HOME at this folder, so the instrument's
    // settings go there and not to the user's.
    ASSERT_FALSE(settingsFolder.path().empty());
    // A raw pointer is kept for inspection; TearDown releases only the binding and never deletes
    // plug.
    plug = new RecordingHalvora();
    binding = new qm::PluginVST3(plug);
    host = vst3host::makeHostObject<vst3host::HostApplication>();
    ASSERT_EQ(binding->initialize(static_cast<IHostApplication*>(host.get())), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, kBlock, 48000.0};
    ASSERT_EQ(binding->setupProcessing(setup), kResultOk);
    ASSERT_EQ(binding->setActive(true), kResultOk);
    ASSERT_EQ(binding->setProcessing(true), kResultOk);

    // Every sample starts at 1.0, so a test can tell a silenced sample (0.0) from one never
    // touched.
    for (auto& channel : samples) channel.assign(kBlock, 1.0f);
    // Four stereo buses over eight buffers: bus b uses samples[2b] and samples[2b+1]; bus 1, for
    // example, gets samples[2] and samples[3].
    for (int b = 0; b < 4; ++b) {
      for (int c = 0; c < 2; ++c) pointers[b][c] = samples[b * 2 + c].data();
      buses[b].numChannels = 2;
      buses[b].silenceFlags = 0;
      buses[b].channelBuffers32 = pointers[b];
    }
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = kBlock;
    data.numOutputs = 4;
    data.outputs = buses;
    // The host lists are attached once; process() empties them between blocks.
    data.inputParameterChanges = changes.get();
    data.inputEvents = events.get();
    data.outputEvents = outEvents.get();
  }

  // The reverse of SetUp's order. The guard covers a SetUp that failed before the binding was
  // made.
  void TearDown() override {
    if (binding) {
      binding->setProcessing(false);
      binding->setActive(false);
      binding->terminate();
      binding->release();
    }
  }

  void process() {
    // Cleared before the call, so the output list holds only this block's messages.
    outEvents->clear();
    ASSERT_EQ(binding->process(data), kResultOk);
    // Cleared after the call, so the next block starts with no leftover input.
    changes->clear();
    events->clear();
  }

  // The cast picks IComponent's getState, since the binding also implements the controller
  // interface, which has its own getState.
  std::vector<uint8_t> state() {
    auto stream = vst3host::makeHostObject<vst3host::MemoryStream>();
    EXPECT_EQ(static_cast<IComponent*>(binding)->getState(stream.get()), kResultOk);
    return stream->bytes();
  }

  tresult setState(std::vector<uint8_t> bytes) {
    auto stream = vst3host::makeHostObject<vst3host::MemoryStream>(std::move(bytes));
    return static_cast<IComponent*>(binding)->setState(stream.get());
  }

  test_support::TempFolder settingsFolder;
  test_support::ScopedEnv config{"XDG_CONFIG_HOME", settingsFolder.path()};
  RecordingHalvora* plug = nullptr;
  qm::PluginVST3* binding = nullptr;
  IPtr<vst3host::HostApplication> host;
  IPtr<vst3host::ParameterChanges> changes = vst3host::makeHostObject<vst3host::ParameterChanges>();
  IPtr<vst3host::EventList> events = vst3host::makeHostObject<vst3host::EventList>();
  IPtr<vst3host::EventList> outEvents = vst3host::makeHostObject<vst3host::EventList>();
  std::array<std::vector<float>, 8> samples;
  float* pointers[4][2] = {};
  AudioBusBuffers buses[4] = {};
  ProcessData data{};
};

Event noteOn(int32 offset, int16 pitch, float velocity) {
  Event event{};
  event.type = Event::kNoteOnEvent;
  event.sampleOffset = offset;
  event.noteOn.pitch = pitch;
  event.noteOn.velocity = velocity;
  // -1: the note carries no note id.
  event.noteOn.noteId = -1;
  return event;
}

TEST_F(Binding, HostEventsAndControllerParametersReachTheInstrumentAsMidi) {
  events->add(noteOn(3, 60, 1.0f));
  events->add(noteOn(5, 62, 0.5f));
  // 0.5 on the pitch-bend parameter is the centre: 8192 over 14 bits, sent as LSB 0 and MSB 64.
  changes->add(65538 + 129, 7, 0.5); // pitch bend, centre
  process();
  ASSERT_EQ(plug->nReceived, 3);
  // Controller parameters come first, then the event list in its order.
  EXPECT_EQ(plug->received[0], IMidiMsg(7, 0xE0, 0, 64));
  EXPECT_EQ(plug->received[1], IMidiMsg(3, 0x90, 60, 127));
  // Velocity 0.5 scales to 63.5, which becomes 63; velocity 1.0 gives 127.
  EXPECT_EQ(plug->received[2], IMidiMsg(5, 0x90, 62, 63));
}

TEST_F(Binding, SentMessagesLeaveInOffsetOrderAndOnlyOnce) {
  events->add(noteOn(9, 60, 1.0f));
  changes->add(65538 + 7, 2, 1.0); // main volume
  process();
  const auto& out = outEvents->events();
  ASSERT_EQ(out.size(), 2u);
  // The echoed controller leaves first because its offset 2 is lower than the note's offset 9,
  // though it was received after the note.
  EXPECT_EQ(out[0].type, Event::kLegacyMIDICCOutEvent);
  EXPECT_EQ(out[0].sampleOffset, 2);
  EXPECT_EQ(out[0].midiCCOut.controlNumber, 7);
  EXPECT_EQ(out[0].midiCCOut.value, 127);
  EXPECT_EQ(out[1].type, Event::kNoteOnEvent);
  EXPECT_EQ(out[1].sampleOffset, 9);
  // A second block with no input sends nothing, so a message is never sent twice.
  process();
  EXPECT_TRUE(outEvents->events().empty());
}

TEST_F(Binding, OutputsAreSilencedAndUnconnectedChannelsAreSafe) {
  // Only the main bus, and its right channel missing.
  data.numOutputs = 1;
  // samples[1] is bus 0's right buffer; with its pointer nulled it must stay at 1.0.
  pointers[0][1] = nullptr;
  process();
  for (float v : samples[0]) ASSERT_EQ(v, 0.0f);
  for (float v : samples[1]) ASSERT_EQ(v, 1.0f); // not handed to us
  // A block longer than promised is silenced, not rendered past the buffers.
  std::vector<float> longChannel(kBlock * 2, 1.0f);
  pointers[0][0] = longChannel.data();
  // 128 samples against a setup of 64: every one of the 128 is zeroed, with nothing rendered.
  data.numSamples = kBlock * 2;
  process();
  for (float v : longChannel) ASSERT_EQ(v, 0.0f);
}

TEST_F(Binding, BrokenStateAppliesWhatItHasButDoesNotRefreshTheHost) {
  ParamID volume = 0;
  // Finds the parameter by its name among the 93 and fails the test if none matches.
  while (volume < 93 &&
         std::string(plug->GetParam(static_cast<int>(volume))->GetName()) != "Total Volume")
    ++volume;
  ASSERT_LT(volume, 93u);
  ASSERT_EQ(binding->setParamNormalized(volume, 0.25), kResultOk);
  std::vector<uint8_t> saved = state();
  // 93 doubles from SerializeState, plus 4 bytes the binding adds.
  ASSERT_EQ(saved.size(), 93u * sizeof(double) + 4u);

  ASSERT_EQ(binding->setParamNormalized(volume, 0.75), kResultOk);
  // Drops only the binding's trailing 4 bytes, so every parameter double is still there.
  std::vector<uint8_t> noBypass(saved.begin(), saved.end() - 4);
  EXPECT_NE(setState(noBypass), kResultOk);
  // The instrument took 0.25 from the doubles that were read. The binding reports failure and
  // leaves its host-side copy at 0.75.
  EXPECT_NEAR(plug->GetParam(static_cast<int>(volume))->GetNormalized(), 0.25, 1e-9); // applied
  EXPECT_DOUBLE_EQ(binding->getParamNormalized(volume), 0.75); // host copy kept

  ASSERT_EQ(setState(saved), kResultOk);
  EXPECT_NEAR(binding->getParamNormalized(volume), 0.25, 1e-9);
  // A full state round-trips byte for byte.
  EXPECT_EQ(state(), saved);
}

TEST_F(Binding, AudioPathNeitherAllocatesNorLocks) {
  auto fill = [&] {
    // Parameter 0 changes twice in the block, along with a controller parameter and a note, so the
    // measured block takes every input path.
    changes->add(0, 0, 0.1);
    changes->add(0, 30, 0.2);
    changes->add(65538 + 1, 4, 0.7);
    events->add(noteOn(1, 60, 0.9f));
  };
  fill();
  // The measured block repeats the same load, so any growth of the lists has already happened.
  process(); // the first block may size the host's own lists
  fill();
  outEvents->clear();
  test_support::AllocationScope scope;
  const test_support::LockScope locks;
  ASSERT_EQ(binding->process(data), kResultOk);
  // A zero-sample block must also be handled without allocating.
  data.numSamples = 0;
  ASSERT_EQ(binding->process(data), kResultOk);
  EXPECT_EQ(scope.allocations(), 0u);
  // Locks are counted only where the counter works on this platform.
  if (test_support::lockCountingWorks()) {
    EXPECT_EQ(locks.locks(), 0u);
  }
  changes->clear();
  events->clear();
}

TEST_F(Binding, AnswersEveryInterfaceOfASingleComponentInstrument) {
  const FUID* iids[] = {&FUnknown::iid,
                        &IPluginBase::iid,
                        &IComponent::iid,
                        &IAudioProcessor::iid,
                        &IProcessContextRequirements::iid,
                        &IEditController::iid,
                        &IEditController2::iid,
                        &IMidiMapping::iid,
                        &IUnitInfo::iid,
                        &ChannelContext::IInfoListener::iid,
                        &IConnectionPoint::iid};
  for (const FUID* iid : iids) {
    void* obj = nullptr;
    ASSERT_EQ(binding->queryInterface(iid->toTUID(), &obj), kResultOk);
    // Each successful queryInterface adds a reference, which is released here.
    static_cast<FUnknown*>(obj)->release();
  }
  void* obj = nullptr;
  // The handler interface belongs to the host, so the binding must refuse it and clear the out
  // pointer.
  EXPECT_EQ(binding->queryInterface(IComponentHandler::iid.toTUID(), &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(binding->createView("editor"), nullptr);
}

// Checks on every callback that the instrument's program list is free: a
// host that takes its own lock in the callback while another of its threads
// waits on the instrument would deadlock otherwise.
class LockCheckingHandler : public vst3host::ComponentHandler {
public:
  // Both overrides check before recording; programs must be set before any callback reaches them.
  tresult PLUGIN_API performEdit(ParamID id, ParamValue value) override {
    check();
    return ComponentHandler::performEdit(id, value);
  }
  tresult PLUGIN_API restartComponent(int32 flags) override {
    check();
    return ComponentHandler::restartComponent(flags);
  }

  // Set by the test to the instrument's own program store.
  const programs::ProgramStore* programs = nullptr;
  std::atomic<int> callsUnderLock{0};

private:
  void check() {
    if (programs->inUse()) ++callsUnderLock;
  }
};

// The instrument's program operations must reach the host, but only after the program store is
// free again.
TEST(BindingProgramLock, ProgramOperationsReachTheHostOnlyOnceTheLockIsFree) {
  bundle_test::ScratchSettings settings;
  auto* plug = new Halvora();
  auto* binding = new qm::PluginVST3(plug);
  auto host = vst3host::makeHostObject<vst3host::HostApplication>();
  ASSERT_EQ(binding->initialize(static_cast<IHostApplication*>(host.get())), kResultOk);
  auto handler = vst3host::makeHostObject<LockCheckingHandler>();
  handler->programs = &plug->programs();
  ASSERT_EQ(binding->setComponentHandler(handler.get()), kResultOk);

  const std::string bank = settings.path() + "/bank.fxb";
  const std::string program = settings.path() + "/program.fxp";
  // Files saved first, so the load cases below have something to read.
  ASSERT_TRUE(plug->SaveBankAsFXB(bank));
  ASSERT_TRUE(plug->SavePresetAsFXP(program));

  struct Case {
    const char* operation;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"changePreset", [&] { ASSERT_TRUE(plug->changePreset(5)); }},
      {"RestorePreset", [&] { ASSERT_TRUE(plug->RestorePreset(6)); }},
      {"initPreset", [&] { plug->initPreset(); }},
      {"pastePreset", [&] { plug->copyPreset(), plug->pastePreset(); }},
      {"LoadBankFromFXB", [&] { ASSERT_TRUE(plug->LoadBankFromFXB(bank)); }},
      {"LoadPresetFromFXP", [&] { ASSERT_TRUE(plug->LoadPresetFromFXP(program)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    handler->clear();
    c.run();
    // Each operation must produce at least one callback, and none while the store is in use.
    EXPECT_FALSE(handler->calls().empty());
    EXPECT_EQ(handler->callsUnderLock.load(), 0);
  }
  // The editor's program change is one group: which program, in a gesture,
  // then every value in a gesture; the host is asked to read every value
  // again once the group is closed (restarts come last).
  handler->clear();
  ASSERT_TRUE(plug->changePreset(12));
  const std::vector<vst3host::HandlerCall> calls = handler->calls();
  using Kind = vst3host::HandlerCall::Kind;
  // 1 startGroupEdit, 3 calls for the program parameter, 3 per parameter, 1 finishGroupEdit and 1
  // restart: 6 + 3·kNumParams.
  ASSERT_EQ(calls.size(), 6u + 3u * kNumParams);
  EXPECT_EQ(calls[0].kind, Kind::startGroupEdit);
  EXPECT_EQ(calls[1].kind, Kind::beginEdit);
  EXPECT_EQ(calls[2].kind, Kind::performEdit);
  EXPECT_EQ(calls[2].id, 65537u);
  EXPECT_DOUBLE_EQ(calls[2].value, 12 / 63.0);
  EXPECT_EQ(calls[3].kind, Kind::endEdit);
  for (int i = 0; i < kNumParams; ++i) {
    // Each parameter's begin, perform and end follow the first four calls, so parameter i's
    // performEdit is at 4 + 3i + 1; for parameter 0 that is index 5.
    const vst3host::HandlerCall& edit = calls[4 + 3 * static_cast<std::size_t>(i) + 1];
    EXPECT_EQ(edit.kind, Kind::performEdit);
    EXPECT_EQ(edit.id, static_cast<Vst::ParamID>(i));
    EXPECT_DOUBLE_EQ(edit.value, plug->GetParam(i)->GetNormalized());
  }
  EXPECT_EQ(calls[calls.size() - 2].kind, Kind::finishGroupEdit);
  EXPECT_EQ(calls.back().kind, Kind::restartComponent);
  EXPECT_EQ(calls.back().flags, kParamValuesChanged);

  binding->terminate();
  binding->release();
}

// A host menu that keeps what the plug-in added and where it was shown.
class FakeContextMenu : public vst3host::HostObject<FakeContextMenu, IContextMenu> {
public:
  std::vector<Item> items;
  std::vector<IPtr<IContextMenuTarget>> targets;
  // -1 means the menu was never shown.
  int32 popupX = -1, popupY = -1;

  int32 PLUGIN_API getItemCount() override { return static_cast<int32>(items.size()); }
  tresult PLUGIN_API getItem(int32, Item&, IContextMenuTarget**) override { return kResultFalse; }
  tresult PLUGIN_API addItem(const Item& item, IContextMenuTarget* target) override {
    items.push_back(item);
    // IPtr takes its own reference, so each target outlives the plug-in's use and can be called
    // after popup returns.
    targets.emplace_back(target);
    return kResultOk;
  }
  tresult PLUGIN_API removeItem(const Item&, IContextMenuTarget*) override { return kResultFalse; }
  tresult PLUGIN_API popup(UCoord x, UCoord y) override {
    popupX = x;
    popupY = y;
    return kResultOk;
  }
};

class ContextMenuHandler
    : public vst3host::HostObject<ContextMenuHandler, IComponentHandler, IComponentHandler3> {
public:
  IPtr<FakeContextMenu> menu = vst3host::makeHostObject<FakeContextMenu>();
  IPlugView* view = nullptr;
  ParamID param = 0;
  int edits = 0;

  tresult PLUGIN_API beginEdit(ParamID) override { return edit(); }
  tresult PLUGIN_API performEdit(ParamID, ParamValue) override { return edit(); }
  tresult PLUGIN_API endEdit(ParamID) override { return edit(); }
  tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }
  // Records the view and the parameter (0xFFFFFFFF when no id is given). The addRef gives the
  // caller a reference of its own, while menu keeps this handler's.
  IContextMenu* PLUGIN_API createContextMenu(IPlugView* plugView, const ParamID* id) override {
    view = plugView;
    param = id ? *id : 0xFFFFFFFF;
    menu->addRef();
    return menu.get();
  }

private:
  // Counts begin, perform and end alike, so the test can prove that showing a menu edits nothing.
  tresult edit() {
    ++edits;
    return kResultOk;
  }
};

// Only its identity matters: the host is asked for a menu over this view.
class FakeView : public vst3host::HostObject<FakeView, IPlugView> {
public:
  tresult PLUGIN_API isPlatformTypeSupported(FIDString) override { return kResultFalse; }
  tresult PLUGIN_API attached(void*, FIDString) override { return kResultFalse; }
  tresult PLUGIN_API removed() override { return kResultOk; }
  tresult PLUGIN_API onWheel(float) override { return kResultFalse; }
  tresult PLUGIN_API onKeyDown(char16, int16, int16) override { return kResultFalse; }
  tresult PLUGIN_API onKeyUp(char16, int16, int16) override { return kResultFalse; }
  tresult PLUGIN_API getSize(ViewRect*) override { return kResultFalse; }
  tresult PLUGIN_API onSize(ViewRect*) override { return kResultFalse; }
  tresult PLUGIN_API onFocus(TBool) override { return kResultFalse; }
  tresult PLUGIN_API setFrame(IPlugFrame*) override { return kResultOk; }
  tresult PLUGIN_API canResize() override { return kResultFalse; }
  tresult PLUGIN_API checkSizeConstraint(ViewRect*) override { return kResultFalse; }
};

TEST_F(Binding, ParameterMenuComesFromTheHostWithTheEditorsItemsAppended) {
  auto handler = vst3host::makeHostObject<ContextMenuHandler>();
  auto view = vst3host::makeHostObject<FakeView>();
  binding->setComponentHandler(handler.get());
  std::vector<int> chosen;
  const std::vector<qm::IHostLink::ContextMenuItem> items = {{"Learn", 0, false},
                                                             {"Forget", 1, true}};
  qm::IHostLink& link = *binding;

  // With no editor view set, no menu is asked for.
  EXPECT_FALSE(link.PopupParameterContextMenu(5, 12, 34, items, nullptr)) << "no view yet";
  binding->SetEditorView(view.get());
  // Parameter ids run from 0 to 92, so 93 names none.
  EXPECT_FALSE(link.PopupParameterContextMenu(93, 12, 34, items, nullptr)) << "no such parameter";

  ASSERT_TRUE(
      link.PopupParameterContextMenu(5, 12, 34, items, [&](int tag) { chosen.push_back(tag); }));
  EXPECT_EQ(handler->view, view.get());
  EXPECT_EQ(handler->param, 5u);
  FakeContextMenu& menu = *handler->menu;
  EXPECT_EQ(menu.popupX, 12);
  EXPECT_EQ(menu.popupY, 34);
  ASSERT_EQ(menu.items.size(), 2u);
  EXPECT_EQ(vst3host::toUtf8(menu.items[0].name, 128), "Learn");
  EXPECT_EQ(menu.items[0].tag, 0);
  EXPECT_EQ(menu.items[0].flags, 0);
  // A true third field in an item becomes the disabled flag; tags pass through as given.
  EXPECT_EQ(menu.items[1].flags, IContextMenuItem::kIsDisabled);
  EXPECT_EQ(handler->edits, 0) << "a menu is no edit";

  // The host calls back after popup returned, holding the target itself.
  menu.targets[1]->executeMenuItem(1);
  // The callback receives the tag the host executed.
  EXPECT_EQ(chosen, std::vector<int>{1});
  // Detached before TearDown ends the binding.
  binding->SetEditorView(nullptr);
}

// A host that offers no context menus: the first handler interface only.
class PlainHandler : public vst3host::HostObject<PlainHandler, IComponentHandler> {
public:
  tresult PLUGIN_API beginEdit(ParamID) override { return kResultOk; }
  tresult PLUGIN_API performEdit(ParamID, ParamValue) override { return kResultOk; }
  tresult PLUGIN_API endEdit(ParamID) override { return kResultOk; }
  tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }
};

TEST_F(Binding, WithoutTheThirdHandlerInterfaceThereIsNoParameterMenu) {
  auto handler = vst3host::makeHostObject<PlainHandler>();
  auto view = vst3host::makeHostObject<FakeView>();
  // Without IComponentHandler3 the host cannot create menus, so the popup fails even with a view
  // set.
  binding->setComponentHandler(handler.get());
  binding->SetEditorView(view.get());
  qm::IHostLink& link = *binding;
  EXPECT_FALSE(link.PopupParameterContextMenu(5, 0, 0, {}, nullptr));
  binding->SetEditorView(nullptr);
}

} // namespace
