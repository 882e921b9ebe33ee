// The window: a top-level X11 window of our own as the editor's parent, the
// player's controls over the panel, the computer keyboard, and one poll()
// loop that carries the editor's X connection and timers, the window's, the
// 20 ms idle tick and the stop signals.
#include "products/player/player_window.h"

#include <cairo.h>

#include <cstdio>
#include <cstring>

#include "editor/control_table.h"
#include "framework/standalone/poll_main_loop.h"
#include "graphics/Graphics.h"
#include "platform/paths.h"
#include "platform/x11/x11_top_level.h"
#include "products/player/computer_keyboard.h"
#include "products/player/headless.h"
#include "products/player/player_controls.h"
#include "products/player/player_settings.h"

namespace player {

namespace {

using qm::gfx::IRECT;

constexpr const char* kTitle = "Halvora";
constexpr const char* kWindowClass = "halvora";
constexpr const char* kIconFile = "icon.png";
constexpr const char* kSettingsEntry = "Audio & MIDI";
// How often, in milliseconds, tick() refreshes the status strip's load and xrun figures when
// nothing else has changed; it compares the time since lastMeter_ against this.
constexpr int kMeterMilliseconds = 500;

// The icon the art tool drew, as the window manager takes it.
void loadIcon(platform::X11TopLevel::Options& options) {
  const std::string path = platform::joinPath(HalvoraPlugin::resourceFolder(), kIconFile);
  // Cairo returns an error surface rather than null when the file is missing or unreadable, so the
  // status test covers that case and the destroy below runs in every case, leaving the options
  // with no icon.
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS &&
      cairo_image_surface_get_format(image) == CAIRO_FORMAT_ARGB32) {
    const int w = cairo_image_surface_get_width(image);
    const int h = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    options.iconWidth = w;
    options.iconHeight = h;
    // Rows are copied one at a time by stride, because cairo may pad each row: for a 3-pixel-wide
    // ARGB32 image only 3 words per row are taken, whatever the stride.
    for (int y = 0; y < h; ++y) {
      const auto* row =
          reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
      options.iconPixels.insert(options.iconPixels.end(), row, row + w);
    }
  }
  cairo_surface_destroy(image);
}

// Holds the poll loop and the top-level window for one run and borrows the player and the editor
// delegate; strip_ and panel_ point at controls that layOut attached to the editor's graphics, and
// they are cleared once the editor's window is closed.
class PlayerWindow {
public:
  PlayerWindow(Player& player) : player_(player), delegate_(*player.plugin().GetEditorDelegate()) {}

  int run(const qm::standalone::AudioSettings& settings) {
    platform::X11TopLevel::Options options;
    options.title = kTitle;
    options.className = kWindowClass;
    loadIcon(options);
    int width = 0, height = 0;
    delegate_.GetWindowSize(width, height);
    // A saved size replaces the editor's own only after ConstrainWindowSize has brought it into
    // the range the editor accepts.
    if (const auto saved = loadWindowSize(player_.configPath())) {
      width = saved->width;
      height = saved->height;
      delegate_.ConstrainWindowSize(width, height);
    }
    options.width = width;
    options.height = height;
    options.aspectWidth = editor::kPanelWidth;
    options.aspectHeight = editor::kPanelHeight;
    // The bounds come from passing extremes through the same constraint: 1×1 is raised to the
    // smallest size the editor takes and 32768×32768 is lowered to the largest.
    int minW = 1, minH = 1, maxW = 1 << 15, maxH = 1 << 15;
    delegate_.ConstrainWindowSize(minW, minH);
    delegate_.ConstrainWindowSize(maxW, maxH);
    options.minWidth = minW;
    options.minHeight = minH;
    options.maxWidth = maxW;
    options.maxHeight = maxH;

    // Failing here returns before any callback is set or audio is started, so nothing needs
    // undoing.
    if (!window_.open(options, loop_)) {
      std::fprintf(stderr,
                   "halvora: cannot open a window (no X display?); run halvora --no-ui to play "
                   "without one\n");
      return 1;
    }
    // Closing the window and the stop signals only end the loop; the teardown after loop_.run()
    // does the rest.
    window_.onCloseRequest = [this] { loop_.stop(); };
    window_.onResized = [this](int w, int h) { resized(w, h); };
    window_.onKey = [this](const platform::X11TopLevel::Key& key) { keyed(key); };
    window_.onFocusLost = [this] {
      keyboard_.releaseAll(
          [this](const qm::IMidiMsg& msg) { player_.plugin().SendMidiMsgFromUI(msg); });
    };
    player_.runner().onResize = [this](int w, int h) {
      window_.resize(w, h);
      return true;
    };

    HalvoraPlugin& plugin = player_.plugin();
    // The extras give the editor a settings entry that opens the audio panel and a layout hook
    // that adds the strip and the panel; they are removed after the loop, so the editor keeps no
    // callback into this object.
    plugin.editor().setHostExtras(
        {kSettingsEntry, [this] { openSettings(); }, [this](qm::gfx::Graphics& g) { layOut(g); }});

    player_.startAudio(settings);
    if (!delegate_.OpenWindow(reinterpret_cast<void*>(window_.window()), &loop_)) {
      std::fprintf(stderr, "halvora: the editor cannot open its window\n");
      return 1;
    }
    // If the window came up at another size than requested, resized() constrains that size and
    // passes it to the editor.
    if (width != window_.width() || height != window_.height())
      resized(window_.width(), window_.height());
    delegate_.OnHostResize(width, height);

    // The stop signals arrive as a readable descriptor, so the poll loop handles them like any
    // other event; the descriptor stays open until run returns.
    platform::UniqueFd signals = openStopSignals();
    loop_.AddFileDescriptor(signals.get(), [this] { loop_.stop(); });
    loop_.AddTimer(qm::PluginAPIBase::kIdleTickMilliseconds, [this] { tick(); });
    showStatus();
    loop_.run();

    // Teardown order: the size is saved while the window is still open, and the editor closes
    // before the control pointers are dropped. A failed state save is the only failure here that
    // makes the exit status 1.
    saveWindowSize(player_.configPath(), {window_.width(), window_.height()});
    delegate_.CloseWindow();
    strip_ = nullptr;
    panel_ = nullptr;
    plugin.editor().setHostExtras({});
    player_.runner().onResize = nullptr;
    window_.close();
    player_.stopAudio();
    if (!player_.saveLastState()) {
      std::fprintf(stderr, "halvora: the state could not be saved\n");
      return 1;
    }
    return 0;
  }

private:
  // Positions are in panel units: the strip runs along the bottom edge, and the panel is centred,
  // so a 400-wide panel on an 800-wide layout starts at x = 200. Resetting lastMeter_ makes the
  // next tick refresh the meters.
  void layOut(qm::gfx::Graphics& g) {
    const float w = static_cast<float>(editor::kPanelWidth);
    const float h = static_cast<float>(editor::kPanelHeight);
    strip_ =
        g.AttachControl(std::make_unique<StatusStrip>(IRECT(0.f, h - StatusStrip::kHeight, w, h)));
    const float x = (w - AudioSettingsPanel::kWidth) / 2.f;
    const float y = (h - AudioSettingsPanel::kHeight) / 2.f;
    panel_ = g.AttachControl(std::make_unique<AudioSettingsPanel>(
        IRECT(x, y, x + AudioSettingsPanel::kWidth, y + AudioSettingsPanel::kHeight)));
    panel_->onApply = [this](const qm::standalone::AudioSettings& chosen) { apply(chosen); };
    lastMeter_ = {};
    showStatus();
  }

  // The editor may refuse a size. The window is resized again only when the constrained size
  // differs, and that resize comes back here with a size the editor already accepts, so the
  // exchange ends.
  void resized(int w, int h) {
    int cw = w, ch = h;
    delegate_.ConstrainWindowSize(cw, ch);
    delegate_.OnHostResize(cw, ch);
    if (cw != w || ch != h) window_.resize(cw, ch);
  }

  // A key that yields no MIDI message may still have changed the keyboard's state, which the strip
  // shows through keyboard_.describe().
  void keyed(const platform::X11TopLevel::Key& key) {
    if (const auto msg = keyboard_.key(key.keysym, key.down)) {
      player_.plugin().SendMidiMsgFromUI(*msg);
    } else {
      showStatus();
    }
  }

  void openSettings() {
    // Until layOut has run there is no panel to open.
    if (!panel_) return;
    panel_->open(player_.audio().settings(), qm::standalone::listDevices(), audioLine());
  }

  void apply(const qm::standalone::AudioSettings& chosen) {
    // The audio restarts with the chosen settings before they are saved, so a failed save still
    // leaves them in use for this run, and the panel says so.
    player_.startAudio(chosen);
    const bool saved = saveAudioSettings(player_.configPath(), chosen);
    if (panel_)
      panel_->setStatus(audioLine() + (saved ? "" : " (the settings could not be saved)"));
    showStatus();
  }

  std::string audioLine() const {
    const qm::standalone::AudioHost& audio = player_.audio();
    // With a notice, the notice stands alone while audio is stopped and follows the "Playing
    // through" line and a colon while it plays.
    if (audio.notice().empty()) return "Playing through " + audio.status();
    return (audio.playing() ? "Playing through " + audio.status() + ": " : std::string()) +
           audio.notice();
  }

  void showStatus() {
    if (!strip_) return;
    const qm::standalone::AudioHost& audio = player_.audio();
    const bool warning = !audio.notice().empty();
    const std::string hint = warning ? " \u2014 choose under OPTIONS \u203A Audio & MIDI" : "";
    qm::standalone::LoadMeter& meter = player_.runner().meter();
    char meters[96];
    // The peak load is shown as a whole percentage, so 0.734 reads "73 %"; snprintf truncates
    // anything past the 96-byte buffer.
    std::snprintf(meters, sizeof meters, "load %.0f %%   xruns %lld   ",
                  meter.takePeakLoad() * 100.0, static_cast<long long>(meter.xruns()));
    strip_->show(audioLine(), hint, meters + keyboard_.describe(), warning);
  }

  void tick() {
    const bool changed = player_.tick();
    const auto now = std::chrono::steady_clock::now();
    // A change reported by player_.tick() redraws at once; otherwise the strip is redrawn at most
    // once per kMeterMilliseconds.
    if (changed || now - lastMeter_ >= std::chrono::milliseconds(kMeterMilliseconds)) {
      lastMeter_ = now;
      showStatus();
      if (changed && panel_ && panel_->isOpen()) panel_->setStatus(audioLine());
    }
  }

  Player& player_;
  qm::IEditorDelegate& delegate_;
  qm::standalone::PollMainLoop loop_;
  platform::X11TopLevel window_;
  ComputerKeyboard keyboard_;
  StatusStrip* strip_ = nullptr;
  AudioSettingsPanel* panel_ = nullptr;
  std::chrono::steady_clock::time_point lastMeter_{};
};

} // namespace

int runWindow(Player& player, const qm::standalone::AudioSettings& settings) {
  PlayerWindow window(player);
  return window.run(settings);
}

} // namespace player
