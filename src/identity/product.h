// Who the instrument is to hosts, files and the user: its names, codes,
// identifiers and editor sizes, in one place for the instrument's
// configuration, the products' class registrations and the tests.
#pragma once

#include <cstdint>

#include "framework/config.h"
#include "identity/version.h"

namespace halvora {

inline constexpr const char* kProductName = "Halvora";
inline constexpr const char* kVendorName = "Quillmere";
inline constexpr const char* kVendorUrl = "https://www.quillmere.com";
inline constexpr const char* kVendorEmail = "support@quillmere.com";
inline constexpr const char* kBundleId = "com.quillmere.vst3.Halvora";
// The plug-in's and the maker's four-character codes; the plug-in's is also
// the id in the header of every program and bank file.
inline constexpr char kPluginCode[] = "Hal3";
inline constexpr char kVendorCode[] = "QuMe";

// The VST 3 class id: 0xF2AEE70D, 0x00DE4F4E, 'QuMe', 'Hal3', each word most
// significant byte first. Hosts store it with every project.
inline constexpr uint8_t kVst3ClassId[16] = {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E,
                                             'Q',  'u',  'M',  'e',  'H',  'a',  'l',  '3'};

// The CLAP plug-in id: the maker's host reversed, then the product. Hosts
// store it with every project.
inline constexpr const char* kClapId = "com.quillmere.halvora";
// One line for the hosts' plug-in browsers.
inline constexpr const char* kDescription =
    "Polyphonic synthesizer with Synthe, Brass and Strings sections";

// The editor's size at 100 % and the range its corner handle allows.
inline constexpr int kEditorWidth = 988;
inline constexpr int kEditorHeight = 696;
inline constexpr int kEditorMinWidth = 494;
inline constexpr int kEditorMaxWidth = 1976;
inline constexpr int kEditorMinHeight = 348;
inline constexpr int kEditorMaxHeight = 1392;

// Writes the instrument's identity into a plug-in configuration: names,
// version, codes, editor sizes and bundle id. The rest (parameters, buses,
// MIDI) is the instrument's own.
inline void describeProduct(qm::Config& config) {
  config.pluginName = kProductName;
  config.productName = kProductName;
  config.mfrName = kVendorName;
  config.vendorVersion = kVersionWord;
  config.uniqueID = qm::FourCC(kPluginCode);
  config.mfrID = qm::FourCC(kVendorCode);
  config.plugHasUI = true;
  config.plugWidth = kEditorWidth;
  config.plugHeight = kEditorHeight;
  config.plugMinWidth = kEditorMinWidth;
  config.plugMaxWidth = kEditorMaxWidth;
  config.plugMinHeight = kEditorMinHeight;
  config.plugMaxHeight = kEditorMaxHeight;
  config.bundleID = kBundleId;
}

} // namespace halvora
