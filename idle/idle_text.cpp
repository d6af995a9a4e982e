/*
 * Puts together the watcher's messages in Japanese or English and reads a wait in seconds from the
 * command line or from gsettings output. The caller picks the language first and hands it to the
 * message function. Both parsers refuse 0 and share one upper limit, so a wait they return still
 * fits 32 unsigned bits when multiplied by 1000.
 */
#include "idle/idle_text.h"

#include <cstdlib>
#include <cstring>

namespace tolvani {
namespace {

// The largest wait in milliseconds that a 32-bit protocol field holds, in whole seconds.
constexpr unsigned long kMaxSeconds = 0xFFFFFFFFul / 1000;

bool set(const char* value) { return value && *value; }

}  // namespace

IdleLanguage idleLanguage(const char* lcAll, const char* lcMessages, const char* lang) {
  // The first variable that is set decides alone: LC_ALL=C with LANG=ja_JP.UTF-8 gives English.
  const char* name = set(lcAll) ? lcAll : set(lcMessages) ? lcMessages : lang;
  // The character after ja must end the language code: ja_JP.UTF-8 matches, a longer code such as
  // jam does not.
  if (set(name) && std::strncmp(name, "ja", 2) == 0 &&
      (name[2] == '\0' || name[2] == '_' || name[2] == '.' || name[2] == '@')) {
    return IdleLanguage::Japanese;
  }
  return IdleLanguage::English;
}

IdleLanguage idleLanguage() {
  return idleLanguage(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

std::string idleMessage(IdleMessage message, IdleLanguage language, const std::string& detail) {
  const bool ja = language == IdleLanguage::Japanese;
  std::string text;
  switch (message) {
    case IdleMessage::NoIdleSource:
      text = ja ? "tolvani: このセッションはアイドルを知らせてくれません (X11 の MIT-SCREEN-SAVER、"
                  "Wayland の ext_idle_notifier_v1 と org_kde_kwin_idle、GNOME の "
                  "org.gnome.Mutter.IdleMonitor のどれもありません)。\n"
                : "tolvani: this session does not tell when it is idle (it has neither X11's "
                  "MIT-SCREEN-SAVER, nor Wayland's ext_idle_notifier_v1 or org_kde_kwin_idle, "
                  "nor GNOME's org.gnome.Mutter.IdleMonitor).\n";
      break;
    case IdleMessage::BadSeconds:
      text = ja ? "tolvani: --idle の待ち時間 \"%s\" は秒数 (1 から 4294967) ではありません。\n"
                : "tolvani: the wait of --idle, \"%s\", is not a number of seconds (1 to "
                  "4294967).\n";
      break;
    case IdleMessage::SourceLost:
      text = ja ? "tolvani: アイドルの監視を続けられません (%s)。\n"
                : "tolvani: cannot go on watching for idle (%s).\n";
      break;
    case IdleMessage::CannotStart:
      text = ja ? "tolvani: スクリーンセーバーを始められません (%s)。\n"
                : "tolvani: cannot start the screen saver (%s).\n";
      break;
  }
  // Only the first %s is filled and the detail is not searched again, so a %s in the user's
  // argument stays as typed.
  if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, detail);
  return text;
}

IdleArguments parseIdleArguments(int count, const char* const* arguments) {
  IdleArguments result;
  if (count == 0) return result;
  const char* text = arguments[0];
  char* end = nullptr;
  // strtoul alone would skip spaces and accept a sign, turning -1 into a huge number. Without a
  // leading digit end stays null, so !digits has to be tested before *end.
  const bool digits = text[0] >= '0' && text[0] <= '9';
  const unsigned long value = digits ? std::strtoul(text, &end, 10) : 0;
  // 4294967 passes and 4294968 does not; 10s fails at the s; a number too large for strtoul comes
  // back as ULONG_MAX, which is over the limit as well.
  if (count > 1 || !digits || *end != '\0' || value == 0 || value > kMaxSeconds) {
    result.bad = true;
    result.badArgument = count > 1 ? arguments[1] : text;
    return result;
  }
  result.seconds = static_cast<unsigned>(value);
  return result;
}

std::optional<unsigned> parseGnomeIdleDelay(const std::string& text) {
  const char* p = text.c_str();
  // The type prefix is optional: "uint32 300" and "300" both give 300.
  if (std::strncmp(p, "uint32 ", 7) == 0) p += 7;
  if (*p < '0' || *p > '9') return std::nullopt;
  char* end = nullptr;
  const unsigned long value = std::strtoul(p, &end, 10);
  while (*end == '\n' || *end == ' ') ++end;
  if (*end != '\0' || value == 0 || value > kMaxSeconds) return std::nullopt;
  return static_cast<unsigned>(value);
}

}  // namespace tolvani
