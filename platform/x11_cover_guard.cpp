#include "platform/x11_cover_guard.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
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
  switch (static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7F) {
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
    if (g.root) {
      auto root = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, g.root), nullptr));
      if (root) g.geometry = QRect(0, 0, root->width, root->height);
    }
    auto geometry = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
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
