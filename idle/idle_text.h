// The watcher's messages, in the user's language: Japanese under a ja locale, English
// otherwise. The watcher runs without Qt, so it picks the language itself.
#pragma once

#include <optional>
#include <string>

namespace tolvani {

enum class IdleLanguage { Japanese, English };

// The language of messages as the C library would pick it: LC_ALL, else LC_MESSAGES, else
// LANG; Japanese when that names a ja locale. Null values count as unset.
IdleLanguage idleLanguage(const char* lcAll, const char* lcMessages, const char* lang);
// The same, from the environment.
IdleLanguage idleLanguage();

enum class IdleMessage {
  NoIdleSource,  // none of the idle sources is there
  BadSeconds,    // SECONDS is no whole number of seconds from 1 on
  SourceLost,    // the display or the bus went away
  CannotStart,   // the saver could not be started
};

// One message, ending in a newline; %s in it takes the detail (the argument, the reason).
std::string idleMessage(IdleMessage message, IdleLanguage language, const std::string& detail = {});

// What the watcher was asked for on its command line (after --idle).
struct IdleArguments {
  std::optional<unsigned> seconds;  // none: the desktop's own wait, else the default
  bool bad = false;
  std::string badArgument;
};

// Reads the arguments after --idle: none, or one whole number of seconds from 1 to a day's
// worth of them times 24 (24 days, the largest wait that fits the protocols' milliseconds).
IdleArguments parseIdleArguments(int count, const char* const* arguments);

// The idle-delay of GNOME's settings as gsettings prints it ("uint32 300"): the seconds, or
// none for no number and for 0, which GNOME takes for "never".
std::optional<unsigned> parseGnomeIdleDelay(const std::string& text);

}  // namespace tolvani
