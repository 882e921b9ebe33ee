// The text field and the modal panel (message boxes, the path entry), drawn
// by us in child windows of the editor.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/x11/x11_input_method.h"
#include "platform/x11/x11_keys.h"
#include "platform/x11/x11_widgets.h"

#include <X11/Xatom.h>

namespace platform::x11 {

using qm::gfx::EAlign;
using qm::gfx::EMsgBoxResult;
using qm::gfx::EVAlign;
using qm::gfx::IColor;
using qm::gfx::IKeyPress;
using qm::gfx::IRECT;
using qm::gfx::IText;

// --- TextField ---------------------------------------------------------------------------

namespace {
// Gap between the field's edge and its text.
constexpr float kFieldInset = 2.f; // points
const IColor kSelection(255, 170, 200, 245);
} // namespace

// The text starts fully selected with the caret at the end, so the first key typed replaces it.
// The window is created, drawn, mapped and then focused, in that order.
TextField::TextField(const Host& host, Window parent, int x, int y, int w, int h,
                     const IText& style, float fontScale, const std::string& text, Filter filter,
                     bool escapeCancels, Ended ended)
    : host_(host), style_(style), fontScale_(fontScale), text_(text), filter_(filter),
      escapeCancels_(escapeCancels), ended_(std::move(ended)) {
  // The style is scaled for the field: size 12 with fontScale 1.5 draws at 18, and rotation is
  // dropped so the line is edited flat.
  style_.mSize = style.mSize * fontScale_;
  style_.mAngle = 0.f;
  caret_ = text_.size();
  anchor_ = 0; // the whole text selected, ready to be typed over
  window_.create(host_.display, parent, x, y, w, h, false,
                 ExposureMask | ButtonPressMask | KeyPressMask | FocusChangeMask);
  // The input method is attached before the focus is set, so the first key already goes through
  // it.
  if (host_.inputMethod) host_.inputMethod->attach(window_.window());
  draw();
  XMapRaised(host_.display, window_.window());
  // Focus is set only after mapping, because X refuses input focus to a window that is not
  // viewable.
  XSetInputFocus(host_.display, window_.window(), RevertToParent, CurrentTime);
  window_.presentAll();
  XFlush(host_.display);
}

TextField::~TextField() {
  // The input method drops the window before it is destroyed, while its id is still valid.
  if (host_.inputMethod) host_.inputMethod->release(window_.window());
  window_.destroy();
  XFlush(host_.display);
}

// Width of s in logical points as one left-aligned line; the 100000-point bounds give any single
// line room.
float TextField::widthOf(const std::string& s) const {
  IRECT bounds(0.f, 0.f, 100000.f, 100.f);
  IText measure = style_;
  measure.mAlign = EAlign::Near;
  return host_.renderer->MeasureText(measure, s.c_str(), bounds);
}

// Redraws the whole field into the window's backing image and presents it. Text that fits is
// placed by the style's alignment; longer text is scrolled just enough to keep the caret in view.
void TextField::draw() {
  if (!window_.window()) return;
  const float s = host_.screenScale;
  const float w = static_cast<float>(window_.width()) / s;
  const float h = static_cast<float>(window_.height()) / s;
  const float textWidth = widthOf(text_);
  const float room = w - 2.f * kFieldInset;
  float x = kFieldInset;
  if (textWidth <= room) {
    scroll_ = 0.f;
    if (style_.mAlign == EAlign::Center) x = (w - textWidth) / 2.f;
    if (style_.mAlign == EAlign::Far) x = w - kFieldInset - textWidth;
  } else {
    // Too long: the caret stays in view.
    const float caretX = widthOf(text_.substr(0, caret_));
    // With room 100 and the caret at 130 while scroll_ is 0, scroll_ becomes 30 and the caret
    // draws at the right edge.
    if (caretX - scroll_ > room) scroll_ = caretX - room;
    // A caret left of the view scrolls back so it sits at the left inset.
    if (caretX - scroll_ < 0.f) scroll_ = caretX;
    x = kFieldInset - scroll_;
  }
  IText drawn = style_;
  drawn.mAlign = EAlign::Near;
  drawn.mFGColor = style_.mTextEntryFGColor;
  const IRECT lineBounds(x, 0.f, x + textWidth + 1.f, h);
  IRECT box = lineBounds;
  // MeasureText fills box, whose top and bottom then bound the selection and the caret. An empty
  // field is measured on a space so the caret still gets a line's height.
  host_.renderer->MeasureText(drawn, text_.empty() ? " " : text_.c_str(), box);

  CairoRenderer& r = *host_.renderer;
  r.BeginFrame(window_.image(), s);
  r.FillRect(style_.mTextEntryBGColor, IRECT(0.f, 0.f, w, h), nullptr);
  if (hasSelection()) {
    // The anchor may lie before or after the caret, so the span is ordered first.
    const size_t from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
    const float l = x + widthOf(text_.substr(0, from));
    const float rr = x + widthOf(text_.substr(0, to));
    r.FillRect(kSelection, IRECT(l, box.T, rr, box.B), nullptr);
  }
  r.DrawText(drawn, text_.c_str(), lineBounds, nullptr);
  // Rounded to whole units so the one-point caret bar is drawn sharp.
  const float caretX = std::round(x + widthOf(text_.substr(0, caret_)));
  r.FillRect(style_.mTextEntryFGColor, IRECT(caretX, box.T, caretX + 1.f, box.B), nullptr);
  r.EndFrame();
  window_.presentAll();
  XFlush(host_.display);
}

// Tests every character boundary from 0 to the end and picks the one whose width of text before it
// is closest to x. If "a" is 6 wide and "ab" 13, then x = 9 gives boundary 1 (3 away rather than
// 4).
size_t TextField::indexAt(float x) const {
  size_t best = 0;
  float bestDistance = 1e9f;
  for (size_t i = 0;; i = nextCharacter(text_, i)) {
    const float d = std::fabs(widthOf(text_.substr(0, i)) - x);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
    // Breaks only after testing i at the end, so the end of the text is a candidate too.
    if (i >= text_.size()) break;
  }
  return best;
}

void TextField::deleteSelection() {
  const size_t from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
  text_.erase(from, to - from);
  caret_ = anchor_ = from;
}

// Filters s one UTF-8 character at a time, then replaces any selection and inserts at the caret.
// With the numeric filter only digits, signs and, unless integer, a point pass, so "1.5e3" becomes
// "1.53" and, for an integer, "1.5" becomes "15".
void TextField::insert(const std::string& s) {
  std::string accepted;
  for (size_t i = 0; i < s.size();) {
    const size_t next = nextCharacter(s, i);
    const std::string ch = s.substr(i, next - i);
    i = next;
    const auto c = static_cast<unsigned char>(ch[0]);
    if (c < 0x20 || c == 0x7f) continue; // no line breaks or controls in one line
    if (filter_.enabled) {
      const bool digit = c >= '0' && c <= '9';
      const bool sign = c == '-' || c == '+';
      const bool point = !filter_.integer && c == '.';
      if (!digit && !sign && !point) continue;
    }
    accepted += ch;
  }
  // When nothing is accepted the selection stays; pasting letters into a numeric field changes
  // nothing.
  if (accepted.empty()) return;
  if (hasSelection()) deleteSelection();
  if (filter_.enabled && filter_.maxLength > 0) {
    // With maxLength 5 and "123" left after the selection is deleted, room is 2, so "4567" is cut
    // to "45".
    const size_t room = text_.size() >= static_cast<size_t>(filter_.maxLength)
                            ? 0
                            : static_cast<size_t>(filter_.maxLength) - text_.size();
    if (accepted.size() > room) accepted.resize(room); // ASCII only after the filter
  }
  text_.insert(caret_, accepted);
  caret_ += accepted.size();
  anchor_ = caret_;
}

// Editing keys and shortcuts go by the key; what the input method committed
// (a composed letter, a word of another script) is inserted as it came.
void TextField::typed(XKeyEvent& event) {
  // Without an input method keys are read as plain keysyms.
  if (!host_.inputMethod) return key(keyPressOf(event));
  const TypedKey typed = host_.inputMethod->lookup(event);
  // Anything with a virtual key, with Ctrl, or without text goes through key() as an editing key
  // or shortcut.
  if (typed.key.VK != qm::gfx::kVK_NONE || typed.key.C || typed.text.empty()) return key(typed.key);
  // Committed text skips key(), so the finished_ check is made here.
  if (finished_) return;
  insert(typed.text);
  draw();
}

// Applies one key, then redraws. Return accepts, Escape accepts or cancels per escapeCancels_, and
// the rest edit the text or move the caret. Shift extends the selection by leaving anchor_ where
// it was.
void TextField::key(const IKeyPress& key) {
  if (finished_) return;
  const bool extend = key.S;
  auto moveTo = [&](size_t index) {
    caret_ = index;
    if (!extend) anchor_ = caret_;
  };
  switch (key.VK) {
  case qm::gfx::kVK_RETURN:
    end(true);
    return;
  case qm::gfx::kVK_ESCAPE:
    // With escapeCancels_ false, Escape accepts the text just as Return does.
    end(!escapeCancels_);
    return;
  case qm::gfx::kVK_BACK:
    if (hasSelection()) {
      deleteSelection();
    } else if (caret_ > 0) {
      // Steps back over a whole UTF-8 sequence, so a multibyte letter is deleted as one.
      const size_t from = previousCharacter(text_, caret_);
      text_.erase(from, caret_ - from);
      caret_ = anchor_ = from;
    }
    break;
  case qm::gfx::kVK_DELETE:
    if (hasSelection()) {
      deleteSelection();
    } else if (caret_ < text_.size()) {
      text_.erase(caret_, nextCharacter(text_, caret_) - caret_);
      anchor_ = caret_;
    }
    break;
  case qm::gfx::kVK_LEFT:
    // Without Shift, Left on a selection collapses it to its start rather than moving one
    // character further.
    if (!extend && hasSelection()) {
      moveTo(std::min(anchor_, caret_));
    } else {
      moveTo(previousCharacter(text_, caret_));
    }
    break;
  case qm::gfx::kVK_RIGHT:
    if (!extend && hasSelection()) {
      moveTo(std::max(anchor_, caret_));
    } else {
      moveTo(nextCharacter(text_, caret_));
    }
    break;
  case qm::gfx::kVK_HOME:
    moveTo(0);
    break;
  case qm::gfx::kVK_END:
    moveTo(text_.size());
    break;
  case qm::gfx::kVK_TAB:
  case qm::gfx::kVK_UP:
  case qm::gfx::kVK_DOWN:
    // Tab and the up and down arrows are ignored and cause no redraw.
    return;
  default:
    if (key.C && (key.utf8[0] == 'a' || key.utf8[0] == 'A')) {
      anchor_ = 0;
      caret_ = text_.size();
    } else if (key.C && (key.utf8[0] == 'c' || key.utf8[0] == 'C')) {
      copySelection();
      return;
    } else if (key.C && (key.utf8[0] == 'x' || key.utf8[0] == 'X')) {
      // Ctrl+X with nothing selected changes nothing.
      if (!hasSelection()) return;
      copySelection();
      deleteSelection();
    } else if (key.C && (key.utf8[0] == 'v' || key.utf8[0] == 'V')) {
      // Pasting waits on the clipboard's owner, whose reply arrives as SelectionNotify in handle.
      requestPaste(XInternAtom(host_.display, "CLIPBOARD", False), CurrentTime);
      return;
    } else if (!key.C && key.utf8[0]) {
      insert(key.utf8);
    } else {
      return;
    }
    break;
  }
  draw();
}

void TextField::copySelection() {
  if (!hasSelection() || !host_.clipboard) return;
  const size_t from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
  // The editor window owns the selection, so the offer does not depend on the field's own window
  // staying alive.
  host_.clipboard->offer(host_.display, host_.editor, text_.substr(from, to - from));
}

// --- Clipboard ---------------------------------------------------------------------------

void Clipboard::offer(Display* display, Window owner, std::string text) {
  // Keeps the owner and text for later requests; a new offer replaces the text and claims
  // CLIPBOARD again.
  display_ = display;
  owner_ = owner;
  text_ = std::move(text);
  XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), owner, CurrentTime);
  XFlush(display);
}

// Returns true when the event was a clipboard event for owner_, whether answered or cleared, and
// false so others can handle the rest.
bool Clipboard::handle(XEvent& event) {
  if (!display_ || !owner_) return false;
  // Another client took the clipboard, so the copy kept here is dropped.
  if (event.type == SelectionClear && event.xselectionclear.window == owner_) {
    text_.clear();
    return true;
  }
  if (event.type != SelectionRequest || event.xselectionrequest.owner != owner_) return false;
  const XSelectionRequestEvent& request = event.xselectionrequest;
  const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  const Atom targets = XInternAtom(display_, "TARGETS", False);
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  // Old clients name no property: the target is the property then.
  reply.xselection.property = request.property != None ? request.property : request.target;
  if (request.target == targets) {
    // TARGETS lists the forms offered; UTF8_STRING and STRING are both answered with the same
    // UTF-8 bytes.
    const Atom offered[] = {targets, utf8, XA_STRING};
    XChangeProperty(display_, request.requestor, reply.xselection.property, XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(offered), 3);
  } else if (request.target == utf8 || request.target == XA_STRING) {
    XChangeProperty(display_, request.requestor, reply.xselection.property, request.target, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(text_.data()),
                    static_cast<int>(text_.size()));
  } else {
    reply.xselection.property = None; // a form the editor does not offer
  }
  // The requestor learns the outcome from this SelectionNotify; a property of None tells it the
  // conversion failed.
  XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
  XFlush(display_);
  return true;
}

void TextField::requestPaste(Atom selection, Time time) {
  // Asks the selection's owner for UTF-8 text in a property on the field's window; the reply
  // arrives as SelectionNotify in handle.
  XConvertSelection(host_.display, selection, XInternAtom(host_.display, "UTF8_STRING", False),
                    XInternAtom(host_.display, "HALVORA_PASTE", False), window_.window(), time);
  XFlush(host_.display);
}

void TextField::commit() {
  end(true);
}

// Ends the edit once: it hides the window and stores a closure holding a copy of the text and the
// accepted flag. The field stays alive until its owner takes the answer and destroys it.
void TextField::end(bool accepted) {
  if (finished_) return;
  finished_ = true;
  XUnmapWindow(host_.display, window_.window());
  XFlush(host_.display);
  answer_ = [ended = std::move(ended_), text = text_, accepted] {
    if (ended) ended(text, accepted);
  };
}

std::function<void()> TextField::takeAnswer() {
  return std::move(answer_);
}

bool TextField::handle(XEvent& event) {
  // Returns false once finished or for events aimed at other windows, so the owner passes them on.
  if (finished_ || event.xany.window != window_.window()) return false;
  switch (event.type) {
  case Expose:
    window_.present(event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height);
    break;
  case ButtonPress:
    if (event.xbutton.button == Button2) {
      // Middle click pastes the primary selection, using the click's time.
      requestPaste(XA_PRIMARY, event.xbutton.time);
    } else if (event.xbutton.button == Button1) {
      XSetInputFocus(host_.display, window_.window(), RevertToParent, event.xbutton.time);
      const float x = static_cast<float>(event.xbutton.x) / host_.screenScale;
      // The click is turned into text coordinates: at screen scale 2, a click at pixel 50 is 25
      // points, minus the inset of 2, plus a scroll of 0, giving 23.
      caret_ = indexAt(x - kFieldInset + scroll_);
      // Shift-click keeps the old anchor and so extends the selection.
      if (!(event.xbutton.state & ShiftMask)) anchor_ = caret_;
      draw();
    }
    break;
  case KeyPress:
    typed(event.xkey);
    break;
  case FocusIn:
    focused_ = true;
    if (host_.inputMethod) host_.inputMethod->focus();
    break;
  case FocusOut:
    // Focus moving elsewhere ends the edit; a grab taking it for a while
    // (a menu) does not.
    if (focused_ && event.xfocus.mode == NotifyNormal && event.xfocus.detail != NotifyInferior &&
        event.xfocus.detail != NotifyPointer) {
      commit();
    }
    // The input method loses focus on the same detail test, but also when a grab takes focus while
    // the edit goes on.
    if (host_.inputMethod && event.xfocus.detail != NotifyInferior &&
        event.xfocus.detail != NotifyPointer)
      host_.inputMethod->unfocus();
    break;
  case SelectionNotify: {
    if (event.xselection.property == None) break;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The property is deleted as it is read, and at most 1 << 16 32-bit units (256 KiB) are
    // fetched.
    if (XGetWindowProperty(host_.display, window_.window(), event.xselection.property, 0, 1 << 16,
                           True, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 8) {
      insert(std::string(reinterpret_cast<const char*>(data), count));
      draw();
    }
    if (data) XFree(data);
    break;
  }
  default:
    break;
  }
  return true;
}

// --- ModalPanel --------------------------------------------------------------------------

namespace {
// Panel metrics, in logical points.
constexpr float kPanelPad = 18.f;
constexpr float kHeadlineSize = 15.f;
constexpr float kCaptionSize = 12.f;
constexpr float kCaptionLine = 16.f;
constexpr float kButtonW = 84.f, kButtonH = 28.f, kButtonGap = 8.f;
constexpr float kEntryH = 26.f;
const IColor kPanel(255, 244, 244, 244);
const IColor kPanelBorder(255, 120, 120, 120);
const IColor kInk(255, 20, 20, 20);
const IColor kButton(255, 222, 222, 222);
const IColor kDefaultButton(255, 56, 116, 216);
const IColor kWhite(255, 255, 255, 255);

// Greedy wrap: words split at spaces and newlines and are added to the line while it still fits
// width, otherwise they start a new one. A newline forces a break, and a word wider than width
// stays whole on its own line.
std::vector<std::string> wrap(CairoRenderer& r, const IText& style, const std::string& text,
                              float width) {
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  // Reading up to i == size keeps breaks: "a\n\nb" gives "a", an empty line, then "b".
  while (i <= text.size()) {
    size_t end = text.find_first_of(" \n", i);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(i, end - i);
    const std::string candidate = line.empty() ? word : line + " " + word;
    IRECT bounds(0.f, 0.f, 100000.f, 100.f);
    if (!line.empty() && r.MeasureText(style, candidate.c_str(), bounds) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = candidate;
    }
    if (end < text.size() && text[end] == '\n') {
      lines.push_back(line);
      line.clear();
    }
    i = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}
} // namespace

// The panel is a full-size child of the editor over everything. It takes ownership of backdrop,
// which the destructor frees. With an entry, focus goes to the entry's TextField; otherwise to the
// panel itself.
ModalPanel::ModalPanel(const Host& host, int width, int height, cairo_surface_t* backdrop,
                       std::string headline, std::string caption, std::vector<Button> buttons,
                       bool withEntry, const std::string& entryText, Ended ended)
    : host_(host), backdrop_(backdrop), headline_(std::move(headline)),
      caption_(std::move(caption)), buttons_(std::move(buttons)), withEntry_(withEntry),
      entryText_(entryText), ended_(std::move(ended)) {
  window_.create(host_.display, host_.editor, 0, 0, width, height, false,
                 ExposureMask | ButtonPressMask | KeyPressMask | FocusChangeMask);
  layout();
  draw();
  XMapRaised(host_.display, window_.window());
  window_.presentAll();
  if (withEntry_) {
    const float s = host_.screenScale;
    IText style(13.f, kInk, "", EAlign::Near, EVAlign::Middle);
    // The entry is built with escapeCancels set, and its end stores its text and ends the panel,
    // so Return in the entry gives OK and Escape gives Cancel.
    entry_ = std::make_unique<TextField>(
        host_, window_.window(), static_cast<int>(entryRect_.L * s),
        static_cast<int>(entryRect_.T * s), static_cast<int>(entryRect_.W() * s),
        static_cast<int>(entryRect_.H() * s), style, 1.f, entryText_, TextField::Filter{}, true,
        [this](const std::string& text, bool accepted) {
          entryText_ = text;
          end(accepted ? EMsgBoxResult::OK : EMsgBoxResult::Cancel);
        });
  } else {
    XSetInputFocus(host_.display, window_.window(), RevertToParent, CurrentTime);
  }
  XFlush(host_.display);
}

ModalPanel::~ModalPanel() {
  // The entry goes first because its window is a child of the panel's window.
  entry_.reset();
  window_.destroy();
  if (backdrop_) cairo_surface_destroy(backdrop_);
  XFlush(host_.display);
}

void ModalPanel::layout() {
  const float s = host_.screenScale;
  const float W = static_cast<float>(window_.width()) / s;
  const float H = static_cast<float>(window_.height()) / s;
  // The panel is 420 points wide, narrowed to leave 12 on each side but never under 160; a
  // 300-point window gives 276.
  const float pw = std::max(std::min(420.f, W - 24.f), 160.f);
  CairoRenderer& r = *host_.renderer;
  const IText captionStyle(kCaptionSize, kInk, "", EAlign::Near, EVAlign::Top);
  const size_t captionLines = wrap(r, captionStyle, caption_, pw - 2.f * kPanelPad).size();
  float ph = kPanelPad + kHeadlineSize + 8.f + static_cast<float>(captionLines) * kCaptionLine +
             kPanelPad + kButtonH + kPanelPad;
  if (withEntry_) ph += kEntryH + 12.f;
  // The panel is centred and floored to whole points, and never placed above the top when it is
  // taller than the window.
  const float px = std::floor((W - pw) / 2.f), py = std::floor(std::max((H - ph) / 2.f, 0.f));
  panel_ = IRECT(px, py, px + pw, py + ph);
  const float entryTop =
      py + kPanelPad + kHeadlineSize + 8.f + static_cast<float>(captionLines) * kCaptionLine + 6.f;
  entryRect_ = IRECT(px + kPanelPad, entryTop, px + pw - kPanelPad, entryTop + kEntryH);
  buttonRects_.clear();
  float right = px + pw - kPanelPad;
  const float top = py + ph - kPanelPad - kButtonH;
  // Buttons are placed right to left and inserted at the front, so buttonRects_[i] matches
  // buttons_[i]. Two buttons in a 420-wide panel at x 0 span 226–310 and 318–402.
  for (size_t i = buttons_.size(); i-- > 0;) {
    buttonRects_.insert(buttonRects_.begin(), IRECT(right - kButtonW, top, right, top + kButtonH));
    right -= kButtonW + kButtonGap;
  }
}

void ModalPanel::draw() {
  if (!window_.window()) return;
  const float s = host_.screenScale;
  // The backdrop is copied with SOURCE so it replaces the image's pixels; without one, a dark fill
  // covers the window.
  if (backdrop_) {
    cairo_t* cr = cairo_create(window_.image());
    cairo_set_source_surface(cr, backdrop_, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  CairoRenderer& r = *host_.renderer;
  r.BeginFrame(window_.image(), s);
  if (!backdrop_) {
    r.FillRect(IColor(255, 40, 40, 40),
               IRECT(0.f, 0.f, static_cast<float>(window_.width()) / s,
                     static_cast<float>(window_.height()) / s),
               nullptr);
  }
  r.FillRect(kPanelBorder, panel_.GetPadded(1.f), nullptr);
  r.FillRect(kPanel, panel_, nullptr);
  const float x = panel_.L + kPanelPad, w = panel_.W() - 2.f * kPanelPad;
  float y = panel_.T + kPanelPad;
  r.DrawText(IText(kHeadlineSize, kInk, "", EAlign::Near, EVAlign::Top), headline_.c_str(),
             IRECT(x, y, x + w, y + kHeadlineSize + 4.f), nullptr);
  y += kHeadlineSize + 8.f;
  const IText captionStyle(kCaptionSize, kInk, "", EAlign::Near, EVAlign::Top);
  for (const std::string& line : wrap(r, captionStyle, caption_, w)) {
    r.DrawText(captionStyle, line.c_str(), IRECT(x, y, x + w, y + kCaptionLine), nullptr);
    y += kCaptionLine;
  }
  if (withEntry_) r.FillRect(kPanelBorder, entryRect_.GetPadded(1.f), nullptr);
  for (size_t i = 0; i < buttons_.size(); ++i) {
    // The focused button is drawn in the default colour with white text, showing what Return or
    // Space chooses.
    const bool isDefault = static_cast<int>(i) == focusedButton_;
    r.FillRect(isDefault ? kDefaultButton : kButton, buttonRects_[i], nullptr);
    r.DrawText(IText(13.f, isDefault ? kWhite : kInk, "", EAlign::Center, EVAlign::Middle),
               buttons_[i].label.c_str(), buttonRects_[i], nullptr);
  }
  r.EndFrame();
  window_.presentAll();
}

void ModalPanel::resize(int width, int height, cairo_surface_t* backdrop) {
  // A new backdrop replaces and frees the old one; nullptr keeps the current one.
  if (backdrop) {
    if (backdrop_) cairo_surface_destroy(backdrop_);
    backdrop_ = backdrop;
  }
  window_.resize(width, height);
  layout();
  draw();
  // The entry keeps its size and is only moved to its new place.
  if (entry_) {
    const float s = host_.screenScale;
    XMoveWindow(host_.display, entry_->window(), static_cast<int>(entryRect_.L * s),
                static_cast<int>(entryRect_.T * s));
  }
}

// Escape picks Cancel if a button has it, then No, then the first button's result, or Cancel when
// there are no buttons.
EMsgBoxResult ModalPanel::escapeResult() const {
  for (EMsgBoxResult wanted : {EMsgBoxResult::Cancel, EMsgBoxResult::No}) {
    for (const Button& b : buttons_) {
      if (b.result == wanted) return wanted;
    }
  }
  return buttons_.empty() ? EMsgBoxResult::Cancel : buttons_.front().result;
}

void ModalPanel::key(const IKeyPress& key) {
  if (finished_) return;
  // With an entry every key goes to it, and if that ended the entry its answer runs now, ending
  // the panel.
  if (entry_) {
    entry_->key(key);
    takeEntryAnswer();
    return;
  }
  const int n = static_cast<int>(buttons_.size());
  switch (key.VK) {
  case qm::gfx::kVK_RETURN:
  case qm::gfx::kVK_SPACE:
    if (n > 0) end(buttons_[static_cast<size_t>(focusedButton_)].result);
    return;
  case qm::gfx::kVK_ESCAPE:
    end(escapeResult());
    return;
  case qm::gfx::kVK_LEFT:
    // Wraps left: with 3 buttons, 0 goes to 2.
    if (n > 0) focusedButton_ = (focusedButton_ + n - 1) % n;
    break;
  case qm::gfx::kVK_RIGHT:
  case qm::gfx::kVK_TAB:
    if (n > 0) focusedButton_ = (focusedButton_ + 1) % n;
    break;
  default: {
    // y and n choose Yes or No when such a button exists; any other key is ignored without a
    // redraw.
    const char c = key.utf8[0];
    for (const Button& b : buttons_) {
      if ((c == 'y' || c == 'Y') && b.result == EMsgBoxResult::Yes) return end(b.result);
      if ((c == 'n' || c == 'N') && b.result == EMsgBoxResult::No) return end(b.result);
    }
    return;
  }
  }
  draw();
}

void ModalPanel::end(EMsgBoxResult result) {
  if (finished_) return;
  finished_ = true;
  XUnmapWindow(host_.display, window_.window());
  XFlush(host_.display);
  // The closure copies entryText_ as it is when the panel ends.
  answer_ = [ended = std::move(ended_), result, text = entryText_] {
    if (ended) ended(result, text);
  };
}

// The entry ended (Return, Escape): its answer ends the panel.
void ModalPanel::takeEntryAnswer() {
  if (!entry_ || !entry_->finished()) return;
  if (auto answer = entry_->takeAnswer()) answer();
}

std::function<void()> ModalPanel::takeAnswer() {
  return std::move(answer_);
}

// Returns true for events the panel consumed, entry events first.
bool ModalPanel::handle(XEvent& event) {
  if (finished_) return false;
  if (entry_ && entry_->handle(event)) {
    takeEntryAnswer();
    return true;
  }
  // Events for other windows are not the panel's: pointer and key input on the editor is
  // swallowed, while the rest, such as exposes and clipboard requests, go on.
  if (event.xany.window != window_.window()) {
    // Input meant for the editor waits until the panel is answered.
    return (event.type == ButtonPress || event.type == ButtonRelease ||
            event.type == MotionNotify || event.type == KeyPress || event.type == KeyRelease) &&
           event.xany.window == host_.editor;
  }
  switch (event.type) {
  case Expose:
    window_.present(event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height);
    break;
  case ButtonPress: {
    if (event.xbutton.button != Button1) break;
    const float s = host_.screenScale;
    const float x = static_cast<float>(event.xbutton.x) / s;
    const float y = static_cast<float>(event.xbutton.y) / s;
    for (size_t i = 0; i < buttons_.size(); ++i) {
      if (!buttonRects_[i].Contains(x, y)) continue;
      // OK reads the entry's current text because the entry itself has not ended.
      if (entry_ && buttons_[i].result == EMsgBoxResult::OK) entryText_ = entry_->text();
      end(buttons_[i].result);
      break;
    }
    break;
  }
  case KeyPress:
    // Keys on the panel's own window are read as plain keysyms; with an entry, key() forwards them
    // to it.
    key(keyPressOf(event.xkey));
    break;
  default:
    break;
  }
  return true;
}

} // namespace platform::x11
