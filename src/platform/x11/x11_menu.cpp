// Popup menus drawn by us: one override-redirect window per open level.
#include <algorithm>
#include <cmath>

#include "graphics/IPopupMenu.h"
#include "platform/x11/x11_keys.h"
#include "platform/x11/x11_widgets.h"

namespace platform::x11 {

using qm::gfx::IColor;
using qm::gfx::IKeyPress;
using qm::gfx::IPopupMenu;
using qm::gfx::IRECT;
using qm::gfx::IText;

namespace {
// Sizes in points.
constexpr float kItemHeight = 22.f;
constexpr float kSeparatorHeight = 9.f;
constexpr float kPad = 4.f;
constexpr float kTextInset = 26.f; // room for the check mark
constexpr float kTitleIndent = 12.f;
constexpr float kArrowRoom = 18.f;
constexpr float kMinWidth = 120.f;
// menuText builds its style from this size for both measuring and drawing, so the measured widths
// match the drawn labels.
constexpr float kFontSize = 13.f;

const IColor kBackground(255, 246, 246, 246);
const IColor kBorder(255, 150, 150, 150);
const IColor kText(255, 20, 20, 20);
const IColor kDisabledText(255, 150, 150, 150);
const IColor kHighlight(255, 56, 116, 216);
const IColor kHighlightText(255, 255, 255, 255);

IText menuText(const IColor& color) {
  return IText(kFontSize, color, "", qm::gfx::EAlign::Near, qm::gfx::EVAlign::Middle);
}
} // namespace

// The screen size read here is what openLevel keeps every level inside. If the root level fails to
// open, levels_ stays empty and grab does nothing.
MenuSession::MenuSession(const Host& host, const IPopupMenu& menu, int rootX, int rootY,
                         int anchorTop, Answer answer)
    : host_(host), answer_(std::move(answer)), scale_(host.screenScale) {
  const int screen = DefaultScreen(host_.display);
  screenW_ = DisplayWidth(host_.display, screen);
  screenH_ = DisplayHeight(host_.display, screen);
  openLevel(menu, rootX, rootY, anchorTop);
  grab();
}

// The grabs are released again even if finish already did so. The levels, and with them their
// BufferedWindow objects, are dropped before the flush.
MenuSession::~MenuSession() {
  XUngrabPointer(host_.display, CurrentTime);
  XUngrabKeyboard(host_.display, CurrentTime);
  levels_.clear();
  XFlush(host_.display);
}

// Both grabs go to the root level's window with owner_events True. Events on any of the session's
// windows arrive as usual, while a click elsewhere reaches this window, where hit misses and
// handle dismisses the menu. XSync first makes sure the server has the window before it is
// grabbed.
void MenuSession::grab() {
  if (levels_.empty()) return;
  const Window w = levels_.front().window->window();
  XSync(host_.display, False);
  XGrabPointer(host_.display, w, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
               GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  XGrabKeyboard(host_.display, w, True, GrabModeAsync, GrabModeAsync, CurrentTime);
}

std::vector<Window> MenuSession::windows() const {
  std::vector<Window> ids;
  for (const Level& level : levels_) ids.push_back(level.window->window());
  return ids;
}

bool MenuSession::selectable(const IPopupMenu& menu, int item) const {
  const IPopupMenu::Item* it = menu.GetItem(item);
  return it && !it->GetIsSeparator() && it->GetEnabled();
}

// Each row is stored as a pixel range rounded from the running height in points, so neighbouring
// rows share an edge without gaps. At scale 1.5 the first item spans points 4 to 26, which is
// pixels 6 to 39.
void MenuSession::openLevel(const IPopupMenu& menu, int x, int y, int flipTop) {
  Level level;
  level.menu = &menu;
  CairoRenderer& r = *host_.renderer;
  // The width is never below kMinWidth, and the height starts with the top and bottom padding.
  float width = kMinWidth, height = 2.f * kPad;
  for (int i = 0; i < menu.NItems(); ++i) {
    const IPopupMenu::Item* item = menu.GetItem(i);
    const float h = item->GetIsSeparator() ? kSeparatorHeight : kItemHeight;
    level.rows.emplace_back(static_cast<int>(std::lround(height * scale_)),
                            static_cast<int>(std::lround((height + h) * scale_)));
    height += h;
    if (item->GetIsSeparator()) continue;
    // The 1000-point width is only room for measuring the label.
    IRECT bounds(0.f, 0.f, 1000.f, kItemHeight);
    const float textWidth = r.MeasureText(menuText(kText), menu.GetItemLabel(i).c_str(), bounds);
    const float indent = item->GetIsTitle() ? kTitleIndent : 0.f;
    width = std::max(width, kTextInset + indent + textWidth + kArrowRoom + 2.f * kPad);
  }
  const int w = static_cast<int>(std::ceil(width * scale_));
  const int h = static_cast<int>(std::ceil(height * scale_));
  // Kept on screen: moved left, or flipped above the anchor.
  if (x + w > screenW_) x = screenW_ - w;
  // A level that runs off the bottom flips above the anchor when it fits there, otherwise it is
  // pinned to the screen's bottom edge. With screenH_ 1080, y 1000, h 200 and flipTop 990, y
  // becomes 790.
  if (y + h > screenH_) y = flipTop - h >= 0 ? flipTop - h : screenH_ - h;
  level.x = std::max(x, 0);
  level.y = std::max(y, 0);
  level.window = std::make_unique<BufferedWindow>();
  // When the window cannot be created the level is discarded and levels_ does not grow.
  // openSubmenu checks for this through levels_.size().
  if (!level.window->create(
          host_.display, DefaultRootWindow(host_.display), level.x, level.y, w, h, true,
          ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask)) {
    return;
  }
  levels_.push_back(std::move(level));
  draw(levels_.back());
  XMapRaised(host_.display, levels_.back().window->window());
  levels_.back().window->presentAll();
  XFlush(host_.display);
}

// Levels 0 through level are kept; every deeper one is popped.
void MenuSession::closeLevelsAfter(size_t level) {
  while (levels_.size() > level + 1) levels_.pop_back();
}

// Drawing is in points, so the pixel size is divided by the scale. The border comes from filling
// the whole area and then filling the background inset by one point.
void MenuSession::draw(Level& level) {
  BufferedWindow& window = *level.window;
  const float s = scale_;
  const float w = static_cast<float>(window.width()) / s;
  const float h = static_cast<float>(window.height()) / s;
  CairoRenderer& r = *host_.renderer;
  r.BeginFrame(window.image(), s);
  r.FillRect(kBorder, IRECT(0.f, 0.f, w, h), nullptr);
  r.FillRect(kBackground, IRECT(1.f, 1.f, w - 1.f, h - 1.f), nullptr);
  const IPopupMenu& menu = *level.menu;
  for (int i = 0; i < menu.NItems(); ++i) {
    const IPopupMenu::Item* item = menu.GetItem(i);
    // The row's pixel edges are turned back into points, so the highlight covers exactly the range
    // that hit tests.
    const float top = static_cast<float>(level.rows[static_cast<size_t>(i)].first) / s;
    const float bottom = static_cast<float>(level.rows[static_cast<size_t>(i)].second) / s;
    if (item->GetIsSeparator()) {
      const float mid = std::floor((top + bottom) / 2.f);
      r.FillRect(kBorder, IRECT(kPad, mid, w - kPad, mid + 1.f), nullptr);
      continue;
    }
    // A disabled item is never drawn lit, even when it is the highlighted one.
    const bool lit = i == level.highlighted && item->GetEnabled();
    if (lit) r.FillRect(kHighlight, IRECT(1.f, top, w - 1.f, bottom), nullptr);
    const IColor& color = !item->GetEnabled() ? kDisabledText : lit ? kHighlightText : kText;
    if (item->GetChecked()) {
      // A tick: two strokes as thin triangles.
      const float cx = 9.f, cy = (top + bottom) / 2.f;
      r.FillTriangle(color, cx, cy, cx + 3.f, cy + 5.f, cx + 4.5f, cy + 3.f, nullptr);
      r.FillTriangle(color, cx + 3.f, cy + 5.f, cx + 11.f, cy - 5.f, cx + 4.5f, cy + 3.f, nullptr);
      r.FillTriangle(color, cx + 3.f, cy + 5.f, cx + 11.f, cy - 5.f, cx + 12.f, cy - 4.f, nullptr);
    }
    const float indent = item->GetIsTitle() ? kTitleIndent : 0.f;
    r.DrawText(menuText(color), menu.GetItemLabel(i).c_str(),
               IRECT(kTextInset + indent, top, w - kArrowRoom, bottom), nullptr);
    if (item->GetSubmenu()) {
      const float cy = (top + bottom) / 2.f, ax = w - 12.f;
      r.FillTriangle(color, ax, cy - 4.f, ax, cy + 4.f, ax + 5.f, cy, nullptr);
    }
  }
  r.EndFrame();
}

// The levels are searched from the last one opened. A point inside a level's window but in its
// padding still returns true, with item -1.
bool MenuSession::hit(int rootX, int rootY, size_t& level, int& item) const {
  // The deepest level lies on top.
  for (size_t l = levels_.size(); l-- > 0;) {
    const Level& lv = levels_[l];
    const int x = rootX - lv.x, y = rootY - lv.y;
    if (x < 0 || y < 0 || x >= lv.window->width() || y >= lv.window->height()) continue;
    level = l;
    item = -1;
    for (size_t i = 0; i < lv.rows.size(); ++i) {
      if (y >= lv.rows[i].first && y < lv.rows[i].second) item = static_cast<int>(i);
    }
    return true;
  }
  return false;
}

// A change of highlight first closes every deeper level. A submenu then opens only when this level
// is the deepest, so moving within the same item does not reopen it.
void MenuSession::highlight(size_t level, int item) {
  if (level >= levels_.size()) return;
  Level& lv = levels_[level];
  if (lv.highlighted != item) {
    closeLevelsAfter(level);
    lv.highlighted = item;
    draw(lv);
    lv.window->presentAll();
  }
  // Item may be -1 here, which the null check on it covers.
  const IPopupMenu::Item* it = lv.menu->GetItem(item);
  if (it && it->GetSubmenu() && it->GetEnabled() && levels_.size() == level + 1) {
    openSubmenu(level, item, false);
  }
}

void MenuSession::openSubmenu(size_t level, int item, bool selectFirst) {
  if (level >= levels_.size()) return;
  Level& lv = levels_[level];
  const IPopupMenu::Item* it = lv.menu->GetItem(item);
  if (!it || !it->GetSubmenu() || !it->GetEnabled()) return;
  closeLevelsAfter(level);
  if (lv.highlighted != item) {
    lv.highlighted = item;
    draw(lv);
    lv.window->presentAll();
  }
  const auto& row = lv.rows[static_cast<size_t>(item)];
  // The submenu overlaps its parent by 2 pixels and is raised by the padding, so its first item
  // lines up with the parent's row. The row's bottom is the flip anchor.
  const int x = lv.x + lv.window->width() - 2;
  const int y = lv.y + row.first - static_cast<int>(kPad * scale_);
  openLevel(*it->GetSubmenu(), x, y, lv.y + row.second);
  // Nothing more is done if openLevel failed to add the new level.
  if (levels_.size() != level + 2) return;
  Level& sub = levels_.back();
  // No room on the right: the submenu opens to the left of its parent.
  if (sub.x < x && lv.x - sub.window->width() + 2 >= 0) {
    sub.x = lv.x - sub.window->width() + 2;
    XMoveWindow(host_.display, sub.window->window(), sub.x, sub.y);
  }
  // Starting from -1, move(1) picks the first selectable item.
  if (selectFirst) {
    sub.highlighted = -1;
    move(1);
  }
}

// The search wraps and tries at most n items. From -1 it starts at 0 going down and at n-1 going
// up. With n 4, item 3 and direction 1, the next try is (3+1+4)%4 = 0. If nothing is selectable,
// the highlight is left unchanged.
void MenuSession::move(int direction) {
  if (levels_.empty()) return;
  Level& lv = levels_.back();
  const int n = lv.menu->NItems();
  if (n == 0) return;
  int item = lv.highlighted;
  for (int step = 0; step < n; ++step) {
    item = item < 0 ? (direction > 0 ? 0 : n - 1) : (item + direction + n) % n;
    if (selectable(*lv.menu, item)) break;
  }
  if (!selectable(*lv.menu, item)) return;
  lv.highlighted = item;
  draw(lv);
  lv.window->presentAll();
}

void MenuSession::key(const IKeyPress& key) {
  // Keys are ignored once the session has finished.
  if (finished_ || levels_.empty()) return;
  const size_t deepest = levels_.size() - 1;
  Level& lv = levels_.back();
  switch (key.VK) {
  case qm::gfx::kVK_DOWN:
    move(1);
    break;
  case qm::gfx::kVK_UP:
    move(-1);
    break;
  case qm::gfx::kVK_RIGHT:
    openSubmenu(deepest, lv.highlighted, true);
    break;
  case qm::gfx::kVK_LEFT:
    // Left on the root level does nothing.
    if (deepest > 0) closeLevelsAfter(deepest - 1);
    break;
  case qm::gfx::kVK_RETURN:
  case qm::gfx::kVK_SPACE: {
    // With nothing highlighted (-1), the null check makes Return and Space do nothing.
    const IPopupMenu::Item* it = lv.menu->GetItem(lv.highlighted);
    if (!it) break;
    if (it->GetSubmenu()) {
      openSubmenu(deepest, lv.highlighted, true);
    } else if (it->IsChoosable()) {
      choose(deepest, lv.highlighted);
    }
    break;
  }
  case qm::gfx::kVK_ESCAPE:
    finish({});
    break;
  default:
    break;
  }
  XFlush(host_.display);
}

// The path holds each parent level's highlighted index and then the chosen item. This relies on
// each parent's highlight being the item whose submenu is open, which openSubmenu and highlight
// keep true.
void MenuSession::choose(size_t level, int item) {
  std::vector<int> path;
  for (size_t l = 0; l < level; ++l) path.push_back(levels_[l].highlighted);
  path.push_back(item);
  finish(std::move(path));
}

// An empty path means the menu was dismissed. The windows are only unmapped and last until the
// session is destroyed. The answer is not called here; the caller gets it through takeAnswer.
void MenuSession::finish(std::vector<int> path) {
  if (finished_) return;
  finished_ = true;
  chosen_ = std::move(path);
  XUngrabPointer(host_.display, CurrentTime);
  XUngrabKeyboard(host_.display, CurrentTime);
  for (Level& level : levels_) XUnmapWindow(host_.display, level.window->window());
  XFlush(host_.display);
}

// The answer is handed out only once; later calls return null. The path is copied into the
// closure, so it outlives the session.
std::function<void()> MenuSession::takeAnswer() {
  Answer answer = std::move(answer_);
  answer_ = nullptr;
  if (!answer) return nullptr;
  return [answer = std::move(answer), path = chosen_] { answer(path); };
}

// False after finish and for events that are not the menu's own, so the caller can route them
// elsewhere.
bool MenuSession::handle(XEvent& event) {
  if (finished_) return false;
  switch (event.type) {
  case Expose:
    for (Level& level : levels_) {
      if (level.window->window() == event.xexpose.window) {
        level.window->present(event.xexpose.x, event.xexpose.y, event.xexpose.width,
                              event.xexpose.height);
        return true;
      }
    }
    return false;
  case ButtonPress: {
    // Buttons 4 and above, which X uses for the scroll wheel, are swallowed without effect.
    if (event.xbutton.button >= 4) return true;
    size_t level = 0;
    int item = -1;
    if (!hit(event.xbutton.x_root, event.xbutton.y_root, level, item)) {
      finish({}); // a click outside dismisses
      return true;
    }
    // A release is ignored until a press has landed inside one of the menu's windows.
    pressedInside_ = true;
    if (item >= 0) highlight(level, item);
    return true;
  }
  case ButtonRelease: {
    if (event.xbutton.button >= 4 || !pressedInside_) return true;
    size_t level = 0;
    int item = -1;
    if (hit(event.xbutton.x_root, event.xbutton.y_root, level, item) && item >= 0) {
      const IPopupMenu::Item* it = levels_[level].menu->GetItem(item);
      if (it && it->IsChoosable()) choose(level, item);
    }
    return true;
  }
  case MotionNotify: {
    size_t level = 0;
    int item = -1;
    if (hit(event.xmotion.x_root, event.xmotion.y_root, level, item) && item >= 0 &&
        selectable(*levels_[level].menu, item)) {
      highlight(level, item);
    }
    return true;
  }
  case KeyPress:
    // Key presses go straight through keyPressOf, with no input method.
    key(keyPressOf(event.xkey));
    return true;
  case KeyRelease:
  case EnterNotify:
  case LeaveNotify:
    return true;
  default:
    return false;
  }
}

} // namespace platform::x11
