/*
 * Table-driven checks of two decisions: how Qt is to be started in a given environment, and which
 * kind of session a running platform is. The first test fills a SessionEnvironment by hand, so the
 * variables of the test process play no part, and puts the rows through chooseSessionStart once
 * per use. The second hands a platform name and screen names straight to kindOf. Rows share no
 * state, and SCOPED_TRACE names the row that fails.
 */
#include "platform/session/display_session.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tolvani {
namespace {

// How an X11Window use starts.
enum class X11Route { AsIs, ThroughXWayland, Refused };

struct EnvironmentCase {
  const char* name;
  std::optional<std::string> qtPlatform;
  bool display;
  bool waylandDisplay;
  // What comes of it.
  bool anyDisplay;
  // Needs both Qt on X11 and an X server: xcb asked for without a server gives false, and so does
  // Wayland with XWayland beside it.
  bool canLock;
  bool showWithoutOpenGl;
  X11Route x11Window;
};

// Refused is looked at first, so a start with both flags set counts as refused.
X11Route routeOf(const SessionStart& start) {
  if (start.refused) return X11Route::Refused;
  return start.throughXWayland ? X11Route::ThroughXWayland : X11Route::AsIs;
}

TEST(SessionEnvironmentTest, ChoosesHowQtStartsForEachUse) {
  using R = X11Route;
  // With both displays an unset platform and an empty one choose alike. With none they part: unset
  // gives no display, empty still counts as one.
  const std::vector<EnvironmentCase> cases = {
      {"nothing", std::nullopt, false, false, false, false, false, R::AsIs},
      {"x11", std::nullopt, true, false, true, true, false, R::AsIs},
      {"wayland alone", std::nullopt, false, true, true, false, true, R::Refused},
      {"wayland with xwayland", std::nullopt, true, true, true, false, true, R::ThroughXWayland},
      {"xcb asked for under wayland", "xcb", true, true, true, true, false, R::AsIs},
      {"xcb asked for without an X server", "xcb", false, true, true, false, false, R::AsIs},
      {"wayland asked for", "wayland", true, false, true, false, true, R::ThroughXWayland},
      {"a wayland plugin by its full name", "wayland-egl", false, true, true, false, true,
       R::Refused},
      {"a list that starts with xcb", "xcb;wayland", true, true, true, true, false, R::AsIs},
      {"an empty platform names nothing", "", true, true, true, false, true, R::ThroughXWayland},
      {"an empty platform alone", "", false, false, true, false, false, R::AsIs},
      {"offscreen", "offscreen", false, false, true, false, false, R::AsIs},
  };
  for (const EnvironmentCase& c : cases) {
    SCOPED_TRACE(c.name);
    SessionEnvironment environment;
    environment.qtPlatform = c.qtPlatform;
    environment.display = c.display;
    environment.waylandDisplay = c.waylandDisplay;
    EXPECT_EQ(environment.anyDisplay(), c.anyDisplay);
    EXPECT_EQ(environment.canLock(), c.canLock);

    // Showing must work even on Wayland alone, where an X11Window is refused.
    const SessionStart show = chooseSessionStart(environment, SessionUse::Show);
    EXPECT_EQ(show.withoutOpenGl, c.showWithoutOpenGl);
    EXPECT_FALSE(show.refused || show.throughXWayland);

    const SessionStart window = chooseSessionStart(environment, SessionUse::X11Window);
    EXPECT_EQ(routeOf(window), c.x11Window);
    // Qt takes X11 then: OpenGL buffers for Wayland would never load.
    EXPECT_FALSE(window.withoutOpenGl);

    const SessionStart dialogs = chooseSessionStart(environment, SessionUse::Dialogs);
    EXPECT_FALSE(dialogs.refused || dialogs.throughXWayland || dialogs.withoutOpenGl);
  }
}

TEST(DisplaySessionTest, KindFromQtsPlatformAndScreens) {
  struct Case {
    const char* platform;
    QStringList screens;
    SessionKind kind;
  };
  // Screen names tell XWayland from a real X server under xcb; under offscreen the same name
  // changes nothing.
  const std::vector<Case> cases = {
      {"xcb", {"VIRT-L", "VIRT-R"}, SessionKind::X11},
      {"xcb", {}, SessionKind::X11},
      {"xcb", {"XWAYLAND0", "XWAYLAND1"}, SessionKind::XWayland},
      {"wayland", {"HEADLESS-1"}, SessionKind::Wayland},
      {"wayland-egl", {}, SessionKind::Wayland},
      {"offscreen", {"XWAYLAND0"}, SessionKind::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform);
    EXPECT_EQ(DisplaySession::kindOf(QString::fromLatin1(c.platform), c.screens), c.kind);
  }
}

}  // namespace
}  // namespace tolvani
