// The one symbol a CLAP host looks up in Halvora.clap, and what the binding
// is told about the instrument: its descriptor, its voices and tail, its
// built-in programs and program files, and the pages a controller surface
// shows. Everything else in the module stays hidden.
#include <array>
#include <string>

#include "core/param_ids.h"
#include "framework/clap/clap_abi.h"
#include "framework/clap/plugin_clap.h"
#include "identity/product.h"
#include "products/common/halvora_plugin.h"
#include "settings/config_file.h"

namespace {

using qm::PluginProcessor;
namespace clap = qm::clap;

// The downcast relies on every processor handed back to these hooks having come from create below,
// which only ever builds a HalvoraPlugin; the const overload serves the read-only queries.
HalvoraPlugin& halvora(PluginProcessor& plug) {
  return static_cast<HalvoraPlugin&>(plug);
}
const HalvoraPlugin& halvora(const PluginProcessor& plug) {
  return static_cast<const HalvoraPlugin&>(plug);
}

// The null entry ends the list, as CLAP feature arrays are null-terminated.
constexpr const char* kFeatures[] = {clap::kFeatureInstrument, clap::kFeatureSynthesizer,
                                     clap::kFeatureStereo, nullptr};

// Aggregate fields in the descriptor's declared order; the vendor URL fills three consecutive
// slots.
constexpr clap::PluginDescriptor kDescriptor = {
    clap::kVersion,        halvora::kClapId,    halvora::kProductName, halvora::kVendorName,
    halvora::kVendorUrl,   halvora::kVendorUrl, halvora::kVendorUrl,   halvora::kVersionText,
    halvora::kDescription, kFeatures,
};

// Each program's initializer comes from the included catalogue, one entry per built-in program.
constexpr clap::FactoryProgram kFactoryPrograms[] = {
#include "factory_catalogue.inc"
};

// Marks an unused control slot; the Ensemble page has six controls, so its last two slots hold
// kEmpty.
constexpr int kEmpty = -1;
// The panel's sections, eight controls a page.
constexpr clap::RemotePage kRemotePages[] = {
    {"Synthe",
     "Oscillators",
     {kVCO1Octave, kVCO1Wave, kVCO1PW, kVCO1PWMSpeed, kVCO2Octave, kVCO2Detune, kVolumeSynthe,
      kPanSynthe}},
    {"Synthe",
     "Filter",
     {kVCFCutoff, kVCFResonance, kVCFKBFTrack, kVCFEGIntensity, kVCFAttack, kVCFDecay, kVCFSustain,
      kVCFRelease}},
    {"Synthe",
     "Amplifier",
     {kVCAAttack, kVCADecay, kVCASustain, kVCARelease, kVCAAttenuator, kVCAAutoDamp,
      kVelocitySynthe, kVelocitySyntheVCF}},
    {"Brass",
     "Brass",
     {kBrassCutoff, kBrassResonance, kBrassEGIntensity, kBrassAttack, kBrassDecay, kBrassSustain,
      kBrassRelease, kVolumeBrass}},
    {"Strings",
     "Strings",
     {kStringsAttack, kStringsRelease, kStringsEQHigh, kStringsEQLow, kStringsBowingLevel,
      kStringsBowingTone, kStringsKBDBalance, kVolumeStrings}},
    {"Strings",
     "Vibrato",
     {kStringsVibratoDelay, kStringsVibratoSpeed, kStringsVibratoIntensity, kStrings16, kStrings8,
      kStrings4, kStringsEnsemble, kStringsBowing}},
    {"Flanger",
     "Flanger",
     {kFlangerSpeed, kFlangerFeedback, kFlangerIntensity, kFlangerManual, kFlangerSynthe,
      kFlangerBrass, kFlangerStrings, kStereoFlanger}},
    {"Global",
     "Keyboard",
     {kTotalVolume, kTotalTune, kSplitKey, kKeyAssign, kTridentMode, kPitchBend, kVibIntensity,
      kVibDelay}},
    {"Global",
     "Ensemble",
     {kEnsLFO1Speed, kEnsLFO2Speed, kEns1Amount, kEns2Amount, kEns3Amount, kStereoEnsemble, kEmpty,
      kEmpty}},
};

// Every hook is a captureless lambda, so none holds state of its own; each one casts the processor
// and forwards to the instrument.
clap::PluginClass halvoraClass() {
  clap::PluginClass c{};
  c.descriptor = &kDescriptor;
  c.create = [] { return static_cast<PluginProcessor*>(qm::MakeHalvoraPlugin()); };
  c.voiceCount = [](const PluginProcessor& plug) {
    return static_cast<uint32_t>(halvora(plug).getNumVoices());
  };
  // A fixed ceiling, while voiceCount asks the running instance for its current number of voices.
  c.voiceCapacity = Halvora::kMaxVoices;
  c.tailSeconds = [](const PluginProcessor& plug) { return halvora(plug).tailSeconds(); };
  // The result is whatever RestorePreset returns for that index.
  c.loadFactoryProgram = [](PluginProcessor& plug, int index) {
    return halvora(plug).RestorePreset(index);
  };
  c.loadProgramFile = [](PluginProcessor& plug, const std::string& path) {
    return halvora(plug).LoadPresetFromFXP(path);
  };
  c.loadBankFile = [](PluginProcessor& plug, const std::string& path) {
    return halvora(plug).LoadBankFromFXB(path);
  };
  // Opens the default configuration afresh on each call, so the folder reflects the settings file
  // as it stands when the host asks.
  c.userProgramFolder = [] {
    ConfigFile config;
    config.openDefault();
    return config.settings.programFolder;
  };
  c.factoryPrograms = kFactoryPrograms;
  c.remotePages = kRemotePages;
  return c;
}

// Built once during the module's static initialization, earlier in this file than clap_entry,
// whose factory getter passes it to moduleFactory.
const clap::PluginClass kHalvoraClass = halvoraClass();

} // namespace

// Exported entry: init accepts any path and always reports success, deinit does nothing, and the
// factory getter forwards the requested id to moduleFactory together with the single Halvora
// class.
extern "C" __attribute__((visibility("default"))) const clap::PluginEntry clap_entry = {
    clap::kVersion,
    [](const char*) { return true; },
    [] {},
    [](const char* factoryId) { return clap::moduleFactory(kHalvoraClass, factoryId); },
};
