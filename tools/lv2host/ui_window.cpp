/*
 * Opens an LV2 plug-in's X11 UI for a running Instance and plays the host's part around it. open()
 * finds the UI through lilv, loads its binary with dlopen, creates and maps an X window for it to
 * embed into, builds the feature list and instantiates it, then sends it each control input's
 * current value. After that the caller drives it with idle(), idleFor() or idleUntil(), pushes
 * values with portEvent() and resizes with hostResize(). The UI's writes, touches and resize
 * requests come back through static callbacks that cast their handle to the UiWindow and record
 * them. The destructor cleans up the UI first, then the window and display, then the library
 * handle.
 */
#include "lv2host/ui_window.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <lv2/instance-access/instance-access.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace lv2host {

std::unique_ptr<UiWindow> UiWindow::open(Instance& instance, const UiOptions& options,
                                         std::string& error) {
  LilvWorld* world = instance.world().lilv();
  // The UI is looked up through the world by the running instance's plug-in URI; without a
  // descriptor there is nothing to look up and open fails with "no plug-in".
  const LilvPlugin* plugin = lilv_instance_get_descriptor(instance.lilv())
                                 ? instance.world().plugin(lilv_instance_get_uri(instance.lilv()))
                                 : nullptr;
  if (!plugin) {
    error = "no plug-in";
    return nullptr;
  }
  LilvNode* x11Class = lilv_new_uri(world, LV2_UI__X11UI);
  LilvUIs* uis = lilv_plugin_get_uis(plugin);
  const LilvUI* found = nullptr;
  // Every UI is checked, so when several are X11 UIs the last one listed is used.
  LILV_FOREACH(uis, i, uis) {
    const LilvUI* ui = lilv_uis_get(uis, i);
    if (lilv_ui_is_a(ui, x11Class)) found = ui;
  }
  lilv_node_free(x11Class);
  // The window exists from here on, so each later null return destroys it, and its destructor
  // releases whatever was set up so far.
  std::unique_ptr<UiWindow> window(new UiWindow(instance));
  std::string uiUri, binary, bundle;
  if (found) {
    uiUri = lilv_node_as_uri(lilv_ui_get_uri(found));
    char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(found)), nullptr);
    char* folder = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(found)), nullptr);
    binary = path ? path : "";
    bundle = folder ? folder : "";
    lilv_free(path);
    lilv_free(folder);
  }
  lilv_uis_free(uis);
  if (uiUri.empty()) {
    error = "the plug-in describes no X11 UI";
    return nullptr;
  }

  // RTLD_NOW resolves all of the UI's symbols now, so a missing one fails here rather than in the
  // middle of a call.
  window->library_ = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!window->library_) {
    error = std::string("cannot load ") + binary + ": " + dlerror();
    return nullptr;
  }
  using Entry = const LV2UI_Descriptor* (*)(uint32_t);
  auto entry = reinterpret_cast<Entry>(dlsym(window->library_, "lv2ui_descriptor"));
  // With no lv2ui_descriptor symbol the loop never runs and descriptor_ stays null; otherwise
  // indices are tried until the entry returns null, and the last match wins.
  for (uint32_t i = 0; entry; ++i) {
    const LV2UI_Descriptor* d = entry(i);
    if (!d) break;
    if (uiUri == d->URI) window->descriptor_ = d;
  }
  if (!window->descriptor_) {
    error = "no UI " + uiUri + " in " + binary;
    return nullptr;
  }

  window->display_ = XOpenDisplay(nullptr);
  if (!window->display_) {
    error = "no X display";
    return nullptr;
  }
  Display* display = window->display_;
  window->window_ =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 988, 696, 0, 0, 0);
  XMapWindow(display, window->window_);
  XSync(display, False);

  UridMap& urids = instance.world().urids();
  window->scaleFactor_ = options.scaleFactor;
  // The option points at the member scaleFactor_, so it stays readable for the window's lifetime;
  // the all-zero entry after it ends the options array.
  window->options_.push_back({LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_UI__scaleFactor),
                              sizeof(float), urids.map(LV2_ATOM__Float), &window->scaleFactor_});
  window->options_.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
  window->resizeFeature_ = {window.get(), requestResize};
  window->touchFeature_ = {window.get(), touch};
  // For X11, ui:parent carries the window id itself as the pointer value, not a pointer to it.
  window->parentEntry_ = {LV2_UI__parent,
                          reinterpret_cast<void*>(static_cast<uintptr_t>(window->window_))};
  window->idleEntry_ = {LV2_UI__idleInterface, nullptr};
  window->resizeEntry_ = {LV2_UI__resize, &window->resizeFeature_};
  window->touchEntry_ = {LV2_UI__touch, &window->touchFeature_};
  window->mapEntry_ = {LV2_URID__map, urids.mapFeature()};
  window->features_ = {&window->parentEntry_, &window->idleEntry_, &window->resizeEntry_,
                       &window->touchEntry_, &window->mapEntry_};
  if (options.scaleFactor > 0.0f) {
    window->optionsEntry_ = {LV2_OPTIONS__options, window->options_.data()};
    window->features_.push_back(&window->optionsEntry_);
  }
  if (options.instanceAccess) {
    window->instanceEntry_ = {LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle(instance.lilv())};
    window->features_.push_back(&window->instanceEntry_);
  }
  // LV2 feature arrays end with a null entry; every entry points into this heap-allocated window,
  // so the addresses stay fixed while it lives.
  window->features_.push_back(nullptr);

  LV2UI_Widget widget = nullptr;
  // The controller handed over is the window itself, which write() casts back to reach the records
  // and the instance.
  window->handle_ = window->descriptor_->instantiate(
      window->descriptor_, lilv_node_as_uri(lilv_plugin_get_uri(plugin)), bundle.c_str(), write,
      window.get(), &widget, window->features_.data());
  if (!window->handle_) {
    error = "the UI did not instantiate";
    return nullptr;
  }
  // An X11 UI's widget is its own window id, carried in the pointer.
  window->widget_ = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(widget));
  if (window->descriptor_->extension_data) {
    window->idle_ = static_cast<const LV2UI_Idle_Interface*>(
        window->descriptor_->extension_data(LV2_UI__idleInterface));
    window->uiResize_ =
        static_cast<const LV2UI_Resize*>(window->descriptor_->extension_data(LV2_UI__resize));
  }
  // The host tells a new UI every control port's value.
  for (const PortInfo& port : instance.ports())
    if (port.control && port.input) window->portEvent(port.index, instance.control(port.index));
  return window;
}

// The UI is cleaned up while its parent window and the display still exist, and the library is
// closed last because cleanup runs code inside it.
UiWindow::~UiWindow() {
  if (handle_) descriptor_->cleanup(handle_);
  if (display_) {
    if (window_) XDestroyWindow(display_, window_);
    XSync(display_, False);
    XCloseDisplay(display_);
  }
  // The module stays mapped (it is built to stay loaded); the handle goes.
  if (library_) dlclose(library_);
}

void UiWindow::idle() {
  if (idle_) idle_->idle(handle_);
}

// A 5 ms sleep follows each call, so 100 ms gives about 20 idle calls; 0 or less makes none.
void UiWindow::idleFor(int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// done() is tested before each idle call, so if it already holds, the result is true with no idle
// call at all.
bool UiWindow::idleUntil(const std::function<bool()>& done, int limitMilliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMilliseconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void UiWindow::portEvent(uint32_t port, float value) {
  // Protocol 0 is the plain float protocol: one float, sizeof(float) bytes.
  if (descriptor_->port_event) descriptor_->port_event(handle_, port, sizeof value, 0, &value);
}

// The host window is resized and synced before the UI hears of it; the result is true only when
// ui_resize returns 0.
bool UiWindow::hostResize(int width, int height) {
  if (!uiResize_) return false;
  XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(display_, False);
  return uiResize_->ui_resize(handle_, width, height) == 0;
}

void UiWindow::write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol,
                     const void* buffer) {
  auto* self = static_cast<UiWindow*>(const_cast<void*>(controller));
  // Only float control writes are taken; any other protocol or size is dropped unrecorded. The
  // value goes into the instance's controls by port index.
  if (protocol != 0 || size != sizeof(float)) return;
  float value = 0.0f;
  std::memcpy(&value, buffer, sizeof value);
  self->writes_.push_back({port, value});
  self->instance_.setControl(port, value);
}

// Each request is recorded and the host window follows it; it always reports success.
int UiWindow::requestResize(LV2UI_Feature_Handle handle, int width, int height) {
  auto* self = static_cast<UiWindow*>(handle);
  self->resizeRequests_.emplace_back(width, height);
  XResizeWindow(self->display_, self->window_, static_cast<unsigned>(width),
                static_cast<unsigned>(height));
  XSync(self->display_, False);
  return 0;
}

void UiWindow::touch(LV2UI_Feature_Handle handle, uint32_t port, bool grabbed) {
  static_cast<UiWindow*>(handle)->touches_.push_back({port, grabbed});
}

} // namespace lv2host
