/*
 * Implements the module's plug-in factory. At most one Factory exists at a time: gFactory holds
 * it, guarded by factoryMutex. GetFactory either adds a reference to that factory or makes a new
 * one. When release drops the count to zero, it deletes the factory and clears gFactory, so a
 * later call makes a fresh one. Every class description comes from RegisteredPluginClass, and
 * createInstance wraps the processor it creates in a PluginVST3. EnterModule and ExitModule keep a
 * separate counter under their own mutex.
 */
#include "framework/vst3/vst3_factory.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "framework/vst3/plugin_class.h"
#include "framework/vst3/plugin_vst3.h"
#include "framework/vst3/utf16.h"
#include "pluginterfaces/vst/ivstcomponent.h"

namespace qm::vst3 {

using namespace Steinberg;

namespace {
// The largest int32, used as the class cardinality for any number of instances.
constexpr int32 kManyInstances = 0x7FFFFFFF;
constexpr uint32 kSimpleModeSupported = 2;

// Copies at most N-1 bytes and always terminates the field. A null text gives an empty field, and
// a longer text is cut short.
template <size_t N>
void copyText(char (&field)[N], const char* text) {
  std::strncpy(field, text ? text : "", N - 1);
  field[N - 1] = 0;
}

const PluginClass& registered() {
  return RegisteredPluginClass();
}

void copyClassID(TUID cid) {
  std::memcpy(cid, registered().cid, sizeof(TUID));
}

class Factory final : public IPluginFactory3 {
public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    // Each of the four factory interfaces is answered with the same object, and each successful
    // answer adds one reference.
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid)) {
      addRef();
      *obj = static_cast<IPluginFactory3*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override;
  uint32 PLUGIN_API release() override;

  tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override {
    if (!info) return kInvalidArgument;
    *info = {};
    copyText(info->vendor, registered().vendor);
    copyText(info->url, registered().url);
    copyText(info->email, registered().email);
    info->flags = PFactoryInfo::kUnicode;
    return kResultOk;
  }

  // Exactly one class is described, so every getClassInfo variant accepts only index 0.
  int32 PLUGIN_API countClasses() override { return 1; }

  tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override {
    if (index != 0 || !info) return kInvalidArgument;
    *info = {};
    copyClassID(info->cid);
    info->cardinality = kManyInstances;
    copyText(info->category, registered().category);
    copyText(info->name, registered().name);
    return kResultOk;
  }

  tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override {
    if (index != 0 || !info) return kInvalidArgument;
    *info = {};
    copyClassID(info->cid);
    info->cardinality = kManyInstances;
    copyText(info->category, registered().category);
    copyText(info->name, registered().name);
    info->classFlags = kSimpleModeSupported;
    copyText(info->subCategories, registered().subCategories);
    copyText(info->version, registered().version);
    copyText(info->sdkVersion, registered().sdkVersion);
    return kResultOk;
  }

  // The category and subcategories stay 8-bit. The name and both versions go into the UTF-16
  // fields, limited by the SDK's field sizes.
  tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override {
    if (index != 0 || !info) return kInvalidArgument;
    *info = {};
    copyClassID(info->cid);
    info->cardinality = kManyInstances;
    copyText(info->category, registered().category);
    copyToUtf16(registered().name, info->name, PClassInfo::kNameSize);
    info->classFlags = kSimpleModeSupported;
    copyText(info->subCategories, registered().subCategories);
    copyToUtf16(registered().version, info->version, PClassInfo2::kVersionSize);
    copyToUtf16(registered().sdkVersion, info->sdkVersion, PClassInfo2::kVersionSize);
    return kResultOk;
  }

  tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    TUID ours;
    copyClassID(ours);
    // Only our own class ID is made. A null class or interface ID is refused before any processor
    // is created.
    if (!cid || !iid || !FUnknownPrivate::iidEqual(cid, ours)) return kNoInterface;
    PluginProcessor* plug = registered().create ? registered().create() : nullptr;
    // Both a missing create function and a create that returns null are reported as out of memory.
    if (!plug) return kOutOfMemory;
    auto* instance = new PluginVST3(plug);
    const tresult result = instance->queryInterface(iid, obj);
    instance->release(); // the caller's reference, if any, keeps it alive
    return result;
  }

  // Nothing here needs the host's context.
  tresult PLUGIN_API setHostContext(FUnknown*) override { return kResultOk; }

private:
  // Starts at one: this is the reference of whoever made the factory, which GetFactory hands to
  // its caller.
  std::atomic<uint32> refCount_{1};
};

std::mutex& factoryMutex() {
  static std::mutex mutex;
  return mutex;
}
Factory* gFactory = nullptr;

uint32 PLUGIN_API Factory::addRef() {
  return ++refCount_;
}

uint32 PLUGIN_API Factory::release() {
  // Release takes the same lock as GetFactory. Deleting the factory and clearing gFactory
  // therefore cannot interleave with GetFactory handing out the same object.
  std::lock_guard<std::mutex> lock(factoryMutex());
  const uint32 left = --refCount_;
  if (left == 0) {
    // The global is cleared only if it still points at this factory.
    if (gFactory == this) gFactory = nullptr;
    delete this;
  }
  return left;
}

std::mutex& moduleMutex() {
  static std::mutex mutex;
  return mutex;
}
int gEntries = 0;
} // namespace

IPluginFactory* GetFactory() {
  std::lock_guard<std::mutex> lock(factoryMutex());
  if (gFactory) {
    gFactory->addRef();
  } else {
    // A new factory already has count one, so no addRef is needed here.
    gFactory = new Factory();
  }
  return gFactory;
}

bool EnterModule() {
  std::lock_guard<std::mutex> lock(moduleMutex());
  ++gEntries;
  return true;
}

bool ExitModule() {
  std::lock_guard<std::mutex> lock(moduleMutex());
  // An exit without a matching entry leaves the count at zero and reports failure.
  if (gEntries <= 0) return false;
  --gEntries;
  return true;
}

} // namespace qm::vst3
