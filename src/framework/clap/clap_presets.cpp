// The module's factories (the plug-in factory and the preset-discovery
// factory with its one provider) and the preset-load extension.
//
// Presets live in two places: the bank built into the plug-in (a location
// of kind "plugin", each program under its two-digit number as load key),
// and the user's program (.fxp) and bank (.fxb) files in the default folder
// of the editor's file dialogs. The provider only names them; reading a
// file is left to loading it, which refuses what it cannot use.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "framework/clap/plugin_clap.h"

namespace qm::clap {

namespace {

// hasExtension compares without regard to case, so ".FXP" and ".Fxb" match too.
constexpr const char* kProgramExtension = "fxp";
constexpr const char* kBankExtension = "fxb";

// Set by every moduleFactory call before the host can reach either factory. Every callback below
// reads the descriptor and programs through it.
const PluginClass* gClass = nullptr;

// "07" for program 7: the load key of a built-in program.
std::string factoryKey(int index) {
  char key[16];
  // %02d pads to two digits, so program 7 gives "07".
  std::snprintf(key, sizeof key, "%02d", index);
  return key;
}

// The built-in program a load key names, or -1.
int factoryIndex(const char* key, int count) {
  // Refuses null, any length but two, and non-digits. "7" and "7a" give -1; "42" gives 42 when
  // count is above 42.
  if (!key || std::strlen(key) != 2 || key[0] < '0' || key[0] > '9' || key[1] < '0' || key[1] > '9')
    return -1;
  const int index = (key[0] - '0') * 10 + (key[1] - '0');
  return index < count ? index : -1;
}

bool hasExtension(const std::string& path, const char* extension) {
  const std::string dotted = std::string(".") + extension;
  // At least one character must come before the dot, so ".fxp" alone is refused.
  if (path.size() <= dotted.size()) return false;
  std::string tail = path.substr(path.size() - dotted.size());
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == dotted;
}

// "Warm Pad" for ".../Warm Pad.fxp".
std::string fileStem(const std::string& path) {
  // Only '/' counts as a folder separator here.
  const auto slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  // dot > 0 keeps a name such as ".fxp" whole instead of emptying it.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// --- The provider ---

struct Provider {
  // The host holds only this member. Its providerData points back to the enclosing Provider, which
  // provider() casts back to.
  PresetProvider clap{};
  const PresetIndexer* indexer = nullptr;
  std::string userFolder;
};

PresetProviderDescriptor gProviderDescriptor{};
std::string gProviderId;
std::string gProviderName;

Provider& provider(const PresetProvider* p) {
  return *static_cast<Provider*>(p->providerData);
}

bool providerInit(const PresetProvider* p) {
  Provider& self = provider(p);
  const PresetIndexer* indexer = self.indexer;
  // Without both declare functions nothing can be indexed, so init fails.
  if (!indexer->declareFiletype || !indexer->declareLocation) return false;
  const PresetFiletype program = {"Halvora program", "One program of the instrument",
                                  kProgramExtension};
  const PresetFiletype bank = {"Halvora bank", "The instrument's 64 programs", kBankExtension};
  indexer->declareFiletype(indexer, &program);
  indexer->declareFiletype(indexer, &bank);
  const PresetLocation factory = {kPresetIsFactoryContent, "Factory programs",
                                  kPresetLocationPlugin, nullptr};
  indexer->declareLocation(indexer, &factory);
  // The user location is declared only when the plug-in class supplies a folder.
  self.userFolder = gClass->userProgramFolder ? gClass->userProgramFolder() : std::string();
  if (!self.userFolder.empty()) {
    const PresetLocation user = {kPresetIsUserContent, "User programs", kPresetLocationFile,
                                 self.userFolder.c_str()};
    indexer->declareLocation(indexer, &user);
  }
  return true;
}

void providerDestroy(const PresetProvider* p) {
  // Frees the Provider that kPresetFactory's create allocated, reached through the providerData
  // back-pointer.
  delete &provider(p);
}

bool factoryMetadata(const PresetMetadataReceiver* receiver) {
  const PluginDescriptor& plugin = *gClass->descriptor;
  const UniversalPluginId id = {"clap", plugin.id};
  int index = 0;
  for (const FactoryProgram& program : gClass->factoryPrograms) {
    const std::string key = factoryKey(index++);
    // A false beginPreset ends the listing early, and that still counts as success.
    if (!receiver->beginPreset(receiver, program.name, key.c_str())) return true;
    receiver->addPluginId(receiver, &id);
    receiver->setFlags(receiver, kPresetIsFactoryContent);
    if (plugin.vendor) receiver->addCreator(receiver, plugin.vendor);
    if (program.description) receiver->setDescription(receiver, program.description);
    if (program.group) receiver->addFeature(receiver, program.group);
  }
  return true;
}

bool fileMetadata(const char* location, const PresetMetadataReceiver* receiver) {
  const std::string path = location ? location : "";
  if (!hasExtension(path, kProgramExtension) && !hasExtension(path, kBankExtension)) {
    receiver->onError(receiver, 0, "Halvora: not a program or bank file");
    return false;
  }
  struct stat info {};
  // stat fails for a missing file; S_ISREG rejects folders and devices. errno is saved before the
  // message string is built.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = errno;
    receiver->onError(receiver, error, ("Halvora: cannot read " + path).c_str());
    return false;
  }
  const UniversalPluginId id = {"clap", gClass->descriptor->id};
  // A file is one preset, named after its file name, with a null load key because the location
  // alone identifies it.
  if (!receiver->beginPreset(receiver, fileStem(path).c_str(), nullptr)) return true;
  receiver->addPluginId(receiver, &id);
  receiver->setFlags(receiver, kPresetIsUserContent);
  // stat gives no creation time here, so creation is sent as unknown and st_mtime stands for the
  // modified time.
  receiver->setTimestamps(receiver, kTimestampUnknown, static_cast<Timestamp>(info.st_mtime));
  if (hasExtension(path, kBankExtension)) receiver->addFeature(receiver, "Bank");
  return true;
}

bool providerMetadata(const PresetProvider*, uint32_t kind, const char* location,
                      const PresetMetadataReceiver* receiver) {
  if (!receiver) return false;
  if (kind == kPresetLocationPlugin) {
    // Built-in programs must come with a null location, as providerInit declared them.
    if (location) {
      receiver->onError(receiver, 0, "Halvora: the built-in programs have no location");
      return false;
    }
    return factoryMetadata(receiver);
  }
  if (kind == kPresetLocationFile) return fileMetadata(location, receiver);
  receiver->onError(receiver, 0, "Halvora: unknown kind of preset location");
  return false;
}

const PresetProviderDescriptor* providerDescriptor() {
  // Built once on first use. The strings live in globals so the descriptor's pointers stay valid;
  // a plug-in id "x" gives provider id "x.programs".
  if (gProviderId.empty()) {
    gProviderId = std::string(gClass->descriptor->id) + ".programs";
    gProviderName = std::string(gClass->descriptor->name) + " programs";
    gProviderDescriptor = {kVersion, gProviderId.c_str(), gProviderName.c_str(),
                           gClass->descriptor->vendor};
  }
  return &gProviderDescriptor;
}

const PresetDiscoveryFactory kPresetFactory = {
    [](const PresetDiscoveryFactory*) { return 1u; },
    [](const PresetDiscoveryFactory*, uint32_t index) {
      return index == 0 ? providerDescriptor() : nullptr;
    },
    [](const PresetDiscoveryFactory*, const PresetIndexer* indexer,
       const char* providerId) -> const PresetProvider* {
      // Only the one provider id is created. Each call allocates a fresh Provider, which
      // providerDestroy frees.
      if (!indexer || !providerId || std::strcmp(providerId, providerDescriptor()->id) != 0)
        return nullptr;
      auto* created = new Provider;
      created->indexer = indexer;
      created->clap.desc = providerDescriptor();
      created->clap.providerData = created;
      created->clap.init = providerInit;
      created->clap.destroy = providerDestroy;
      created->clap.getMetadata = providerMetadata;
      created->clap.getExtension = [](const PresetProvider*, const char*) -> const void* {
        return nullptr;
      };
      return &created->clap;
    },
};

const PluginFactory kPluginFactory = {
    [](const PluginFactory*) { return 1u; },
    [](const PluginFactory*, uint32_t index) -> const PluginDescriptor* {
      return index == 0 ? gClass->descriptor : nullptr;
    },
    [](const PluginFactory*, const Host* host, const char* pluginId) -> const Plugin* {
      // Only the descriptor's own id creates an instance.
      if (!pluginId || std::strcmp(pluginId, gClass->descriptor->id) != 0) return nullptr;
      return PluginClap::create(*gClass, host);
    },
};

} // namespace

const void* moduleFactory(const PluginClass& plugin, const char* factoryId) {
  // Stored before the id check, so even a call with a null id leaves gClass set for later factory
  // calls.
  gClass = &plugin;
  if (!factoryId) return nullptr;
  if (std::strcmp(factoryId, kPluginFactoryId) == 0) return &kPluginFactory;
  if (std::strcmp(factoryId, kPresetDiscoveryFactoryId) == 0 ||
      std::strcmp(factoryId, kPresetDiscoveryFactoryIdCompat) == 0)
    return &kPresetFactory;
  return nullptr;
}

// ---------------------------------------------------------------- preset load

bool PluginClap::loadPreset(uint32_t kind, const char* location, const char* loadKey) {
  HostCall call(*this);
  // Each failure is logged and, when the host supports preset load, reported back with the same
  // kind, location and key. Returning false lets every failing path end in one return.
  const auto fail = [&](int32_t osError, const std::string& why) {
    log(kLogError, why.c_str());
    if (hostPresetLoad_ && hostPresetLoad_->onError)
      hostPresetLoad_->onError(host_, kind, location, loadKey, osError, why.c_str());
    return false;
  };
  bool loaded = false;
  if (kind == kPresetLocationPlugin) {
    // A load key such as "05" selects built-in program 5. A key at or past the program count gives
    // -1 and fails.
    const int index = factoryIndex(loadKey, static_cast<int>(class_.factoryPrograms.size()));
    if (index < 0 || !class_.loadFactoryProgram)
      return fail(0,
                  std::string("Halvora: no built-in program \"") + (loadKey ? loadKey : "") + "\"");
    loaded = class_.loadFactoryProgram(*plug_, index);
  } else if (kind == kPresetLocationFile) {
    const std::string path = location ? location : "";
    if (path.empty()) return fail(0, "Halvora: a preset file location is missing");
    // An .fxb path picks the bank loader. Any other path must end in .fxp to use the program
    // loader.
    const bool bank = hasExtension(path, kBankExtension);
    const auto load = bank ? class_.loadBankFile : class_.loadProgramFile;
    if (!load || (!bank && !hasExtension(path, kProgramExtension)))
      return fail(0, "Halvora: " + path + " is not a program or bank of this plug-in");
    struct stat info {};
    // stat only checks that the file exists, so its errno can reach the host; whether the contents
    // fit is left to load.
    if (::stat(path.c_str(), &info) != 0) return fail(errno, "Halvora: cannot read " + path);
    loaded = load(*plug_, path);
    if (!loaded) return fail(0, "Halvora: " + path + " is not a program or bank of this plug-in");
  } else {
    return fail(0, "Halvora: unknown kind of preset location");
  }
  // Reached when the built-in program's loader returned false.
  if (!loaded) return fail(0, "Halvora: the program could not be loaded");
  if (hostPresetLoad_ && hostPresetLoad_->loaded)
    hostPresetLoad_->loaded(host_, kind, location, loadKey);
  return true;
}

} // namespace qm::clap
