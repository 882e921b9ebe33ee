// Halvora's names as an LV2 plug-in: the URIs hosts and saved sessions know
// it by, and where its binaries sit in Halvora.lv2. The module and the
// description generator both read them here; changing one breaks every
// session and preset that names it.
#pragma once

namespace halvora_lv2 {

inline constexpr const char* kBundleName = "Halvora.lv2";
inline constexpr const char* kPluginUri = "https://www.quillmere.com/plugins/halvora";
inline constexpr const char* kUiUri = "https://www.quillmere.com/plugins/halvora#ui";
// The state property that carries the instrument's settings.
inline constexpr const char* kStateKey = "https://www.quillmere.com/plugins/halvora#state";
// A factory program's preset is this followed by its two-digit number.
inline constexpr const char* kPresetUriPrefix =
    "https://www.quillmere.com/plugins/halvora/presets#";
inline constexpr const char* kMakerName = "Quillmere";
inline constexpr const char* kMakerHome = "https://www.quillmere.com";
// The instrument and its editor share one binary.
inline constexpr const char* kBinary = "Contents/x86_64-linux/Halvora.so";

} // namespace halvora_lv2
