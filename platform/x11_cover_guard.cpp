#include "platform/x11_cover_guard.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/x11_grab.h"
#include "platform/x11_window.h"

namespace tolvani {
namespace {

constexpr std::chrono::milliseconds kCheckInterval{500};

xcb_connection_t* connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* r) {
  return Reply<T>(r, &std::free);
}

// QWidget's own way to let go of its native window and make a new one; protected, reached
// through a derived class.
struct NativeWindow : QWidget {
  static void remake(QWidget* w) {
    const auto destroyWindow = &NativeWindow::destroy;
    const auto createWindow = &NativeWindow::create;
    // The old window is gone already; X's complaint about destroying it again is harmless.
    (w->*destroyWindow)(true, true);
    (w->*createWindow)(0, true, true);
    w->show();
  }
};

void addEvents(xcb_connection_t* c, xcb_window_t window, std::uint32_t events) {
  auto attrs =
      reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
  const std::uint32_t mask = (attrs ? attrs->your_event_mask : 0u) | events;
  xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
}

// Whether the window was made on this connection (by Qt or by the lock itself).
bool madeHere(xcb_connection_t* c, xcb_window_t window) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  return (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

// Takes away a shape another client gave the window: an empty bounding shape makes it
// transparent, an empty input shape lets clicks through. True when there was one.
bool unshape(xcb_connection_t* c, xcb_window_t window, int width, int height) {
  bool changed = false;
  auto extents =
      reply(xcb_shape_query_extents_reply(c, xcb_shape_query_extents(c, window), nullptr));
  if (extents && (extents->bounding_shaped || extents->clip_shaped)) {
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_NONE);
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_CLIP, window, 0, 0, XCB_NONE);
    changed = true;
  }
  // The input region has no flag of its own: unshaped, it is the whole window.
  auto input = reply(xcb_shape_get_rectangles_reply(
      c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_INPUT), nullptr));
  if (input) {
    const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(input.get());
    const bool whole = xcb_shape_get_rectangles_rectangles_length(input.get()) == 1 &&
                       r[0].x <= 0 && r[0].y <= 0 && r[0].x + int(r[0].width) >= width &&
                       r[0].y + int(r[0].height) >= height;
    if (!whole) {
      xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, window, 0, 0, XCB_NONE);
      changed = true;
    }
  }
  return changed;
}

void raise(xcb_connection_t* c, xcb_window_t window) {
  const std::uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

}  // namespace

CoverGuard::CoverGuard(QWidget* saver, const std::vector<QWidget*>& covers, InputLock* lock,
                       MakeCover makeCover)
    : QObject(saver), saver_(saver), lock_(lock), makeCover_(std::move(makeCover)) {
  for (QWidget* cover : covers) guarded_.push_back({cover, cover->geometry(), 0});
  guarded_.push_back({saver, saver->geometry(), 0});
  check_.setInterval(kCheckInterval);
  connect(&check_, &QTimer::timeout, this, &CoverGuard::enforce);
}

CoverGuard::~CoverGuard() { stop(); }

void CoverGuard::start() {
  xcb_connection_t* c = connection();
  if (!c || running_) return;
  // One cover of the whole root for each X screen, below the other windows of the saver.
  std::vector<Guarded> rootCovers;
  std::vector<QScreen*> seen;
  for (QScreen* screen : QGuiApplication::screens()) {
    bool known = false;
    for (QScreen* s : seen) known = known || s->virtualSiblings().contains(screen);
    if (known) continue;
    seen.push_back(screen);
    QWidget* cover = makeCover_(screen);
    auto tree =
        reply(xcb_query_tree_reply(c, xcb_query_tree(c, xcb_window_t(cover->winId())), nullptr));
    if (!tree) continue;
    auto geometry = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, tree->root), nullptr));
    const QRect whole =
        geometry ? QRect(0, 0, geometry->width, geometry->height) : screen->virtualGeometry();
    cover->setGeometry(whole);
    cover->show();
    rootCovers.push_back({cover, whole, tree->root});
    roots_.push_back(tree->root);
    // The root's own size changes (RandR) and everything that happens to its children.
    addEvents(c, tree->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
  }
  guarded_.insert(guarded_.begin(), rootCovers.begin(), rootCovers.end());
  if (const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
      shape && shape->present) {
    shapeEvent_ = shape->first_event;
  }
  xcb_flush(c);
  qGuiApp->installNativeEventFilter(this);
  running_ = true;
  check_.start();
  schedule();
}

void CoverGuard::stop() {
  if (!running_) return;
  running_ = false;
  check_.stop();
  if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

bool CoverGuard::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (!running_ || eventType != "xcb_generic_event_t") return false;
  const int type = static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7F;
  if (shapeEvent_ && type == shapeEvent_ + XCB_SHAPE_NOTIFY) {
    schedule();
    return false;
  }
  switch (type) {
    case XCB_CREATE_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_DESTROY_NOTIFY:
    case XCB_CONFIGURE_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_CIRCULATE_NOTIFY:
    case XCB_FOCUS_OUT:
      schedule();
      break;
    default:
      break;
  }
  return false;
}

void CoverGuard::schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    scheduled_ = false;
    enforce();
  });
}

bool CoverGuard::ours(unsigned window) const {
  for (const Guarded& g : guarded_) {
    if (g.widget && unsigned(g.widget->winId()) == window) return true;
  }
  return QWidget::find(WId(window)) != nullptr;
}

void CoverGuard::enforce() {
  xcb_connection_t* c = connection();
  if (!running_ || !c) return;
  bool changed = false;
  for (Guarded& g : guarded_) {
    if (!g.widget) continue;
    auto window = xcb_window_t(g.widget->winId());
    auto attrs =
        reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!attrs) {
      // Destroyed by another client: a new window in its place.
      NativeWindow::remake(g.widget);
      window = xcb_window_t(g.widget->winId());
      changed = true;
    } else if (attrs->map_state != XCB_MAP_STATE_VIEWABLE) {
      xcb_map_window(c, window);
      changed = true;
    }
    if (std::find(watched_.begin(), watched_.end(), window) == watched_.end()) {
      // Told of windows made inside it and of its shape, also once made anew.
      watched_.push_back(window);
      addEvents(c, window, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
      if (shapeEvent_) xcb_shape_select_input(c, window, 1);
    }
    if (auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr))) {
      // Moved into another client's window (one never mapped hides it): back onto the root,
      // where X maps it again.
      if (tree->parent != tree->root) {
        xcb_reparent_window(c, window, tree->root, std::int16_t(g.geometry.x()),
                            std::int16_t(g.geometry.y()));
        changed = true;
      }
      // Another client's window inside the cover would show its pixels there (a false
      // prompt, say): it goes.
      const xcb_window_t* children = xcb_query_tree_children(tree.get());
      const int count = xcb_query_tree_children_length(tree.get());
      for (int i = 0; i < count; ++i) {
        if (!madeHere(c, children[i])) {
          xcb_destroy_window(c, children[i]);
          changed = true;
        }
      }
    }
    if (g.root) {
      auto root = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, g.root), nullptr));
      if (root) g.geometry = QRect(0, 0, root->width, root->height);
    }
    auto geometry = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (geometry && unshape(c, window, geometry->width, geometry->height)) changed = true;
    if (geometry &&
        QRect(geometry->x, geometry->y, geometry->width, geometry->height) != g.geometry) {
      const std::uint32_t values[] = {std::uint32_t(g.geometry.x()), std::uint32_t(g.geometry.y()),
                                      std::uint32_t(g.geometry.width()),
                                      std::uint32_t(g.geometry.height())};
      xcb_configure_window(c, window,
                           XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                               XCB_CONFIG_WINDOW_HEIGHT,
                           values);
      changed = true;
    }
  }

  // Stacking: above the lowest guarded window of each root there may be only the saver's
  // own windows, the guarded ones in their order.
  bool restack = changed;
  for (const unsigned root : roots_) {
    if (restack) break;
    auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree) continue;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    int lowest = -1;
    for (int i = 0; i < count && lowest < 0; ++i) {
      for (const Guarded& g : guarded_) {
        // Windows of another root are not among these children.
        if (g.widget && xcb_window_t(g.widget->winId()) == children[i]) {
          lowest = i;
        }
      }
    }
    if (lowest < 0) continue;
    std::size_t last = 0;
    for (int i = lowest; i < count && !restack; ++i) {
      bool found = false;
      for (std::size_t k = 0; k < guarded_.size() && !found; ++k) {
        if (!guarded_[k].widget || xcb_window_t(guarded_[k].widget->winId()) != children[i]) {
          continue;
        }
        found = true;
        // Guarded windows in their order: the saver's show above its covers.
        restack = k < last;
        last = k;
      }
      // The saver's other windows (the prompt, a message) may stand anywhere above.
      if (found || ours(children[i])) continue;
      auto attrs = reply(
          xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
      restack = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE &&
                attrs->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
    }
  }
  if (restack) {
    for (const Guarded& g : guarded_) {
      if (g.widget) raise(c, xcb_window_t(g.widget->winId()));
    }
    // The saver's other windows (its prompt, its messages) stay above the covers.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      bool isGuarded = false;
      for (const Guarded& g : guarded_) isGuarded = isGuarded || g.widget == w;
      if (!isGuarded && w->isVisible() && w->internalWinId()) raise(c, xcb_window_t(w->winId()));
    }
  }
  // The keys go to the saver, or to its prompt when one is up, even after another client
  // took the focus (the grab would hand them to the saver window, never to the prompt).
  QWidget* modal = QApplication::activeModalWidget();
  QWidget* focus = modal && modal->isVisible() ? modal : saver_;
  auto focused = reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  if (changed || !focused || focused->focus != xcb_window_t(focus->winId())) {
    takeX11Focus(focus);
  }
  xcb_flush(c);
  if (lock_) lock_->retake();
  xcb_flush(c);
}

}  // namespace tolvani
