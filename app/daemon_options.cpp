#include "app/daemon_options.h"

#include "platform/message_language.h"
#include "settings/settings.h"

namespace tolvani {
namespace {

bool isRoot(const QString& a) {
  return a == QLatin1String("-root") || a == QLatin1String("--root");
}
bool isWindowId(const QString& a) {
  return a == QLatin1String("-window-id") || a == QLatin1String("--window-id");
}
// "-name" or "--name", as with -root.
bool isOption(const QString& a, const QString& name) {
  return a == QLatin1Char('-') + name || a == QLatin1String("--") + name;
}

std::optional<int> parseTransition(const QString& text) {
  bool ok = false;
  const int n = text.toInt(&ok);
  if (ok) return n >= 0 && n <= 8 ? std::optional<int>(n) : std::nullopt;
  for (int i = 0; i <= 8; ++i) {
    if (text == QLatin1String(kTransitionNames[i])) return i;
  }
  return std::nullopt;
}

QString transitionChoices() {
  QStringList names;
  for (const char* name : kTransitionNames) names << QLatin1String(name);
  return names.join(QStringLiteral(", "));
}

}  // namespace

std::optional<unsigned long> parseWindowId(const QString& text) {
  const QString t = text.trimmed();
  bool ok = false;
  qulonglong v = 0;
  if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    v = t.mid(2).toULongLong(&ok, 16);
  } else {
    v = t.toULongLong(&ok, 10);
  }
  if (!ok || v == 0 || v > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<unsigned long>(v);
}

DaemonOptions parseDaemonOptions(const QStringList& args) {
  DaemonOptions o;
  if (args.isEmpty() || !(isRoot(args[0]) || isWindowId(args[0]))) return o;
  o.form = DaemonOptions::Form::Ok;
  const auto bad = [&o](const QString& message) {
    o.form = DaemonOptions::Form::Bad;
    o.error = message;
    o.overrides.clear();
    return o;
  };
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    const QString* value = i + 1 < args.size() ? &args[i + 1] : nullptr;
    if (isRoot(a)) continue;
    if (isWindowId(a)) {
      const auto id = value ? parseWindowId(*value) : std::nullopt;
      if (!id) {
        return bad(
            localizedText("%1 にはウィンドウ ID (10 進数か 0x で始まる 16 進数) が必要です。",
                          "%1 needs a window id (decimal, or hexadecimal with 0x).")
                .arg(a));
      }
      o.windowId = id;
      ++i;
      continue;
    }
    if (isOption(a, QStringLiteral("transition"))) {
      const auto emode = value ? parseTransition(*value) : std::nullopt;
      if (!emode) {
        return bad(localizedText("%1 には 0 から 8 までの数か次の名前が必要です: %2",
                                 "%1 needs a number from 0 to 8 or one of these names: %2")
                       .arg(a, transitionChoices()));
      }
      o.overrides.emplace_back("emode", *emode);
      ++i;
      continue;
    }
    bool known = false;
    for (const NumberOption& n : kNumberOptions) {
      if (!isOption(a, QLatin1String(n.name))) continue;
      bool ok = false;
      const int v = value ? value->toInt(&ok) : 0;
      if (!ok || v < n.low || v > n.high) {
        return bad(localizedText("%1 には %2 から %3 までの整数が必要です。",
                                 "%1 needs a whole number from %2 to %3.")
                       .arg(a)
                       .arg(n.low)
                       .arg(n.high));
      }
      o.overrides.emplace_back(n.setting, v);
      ++i;
      known = true;
      break;
    }
    for (const SwitchOption& s : kSwitchOptions) {
      if (known) break;
      if (isOption(a, QLatin1String(s.name))) {
        o.overrides.emplace_back(s.setting, 1);
        known = true;
      } else if (isOption(a, QStringLiteral("no-") + QLatin1String(s.name))) {
        o.overrides.emplace_back(s.setting, 0);
        known = true;
      }
    }
    if (!known) return bad(localizedText("不明な引数です: %1", "unknown argument: %1").arg(a));
  }
  return o;
}

void applyDaemonOverrides(const DaemonOptions& options, SettingsStore& store) {
  for (const auto& [setting, value] : options.overrides) store.overrideInt(setting, value);
}

unsigned long chooseDaemonWindow(const DaemonOptions& options, const QString& environment,
                                 unsigned long root) {
  if (options.windowId) return *options.windowId;
  if (const auto id = parseWindowId(environment)) return *id;
  return root;
}

}  // namespace tolvani
