/*
 * Reads a daemon's command line into DaemonOptions, lets its values stand in for stored settings
 * and picks the window to draw into. parseDaemonOptions only collects: the overrides reach the
 * store when applyDaemonOverrides is called, and chooseDaemonWindow weighs the window id against
 * the environment and the root. The order of the overrides list matters throughout, since a later
 * entry for a setting replaces an earlier one.
 */
#include "app/daemon_options.h"

#include "platform/text/message_text.h"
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

bool isPanel(const QString& a) { return isOption(a, QStringLiteral("panel")); }

// A choice by its name or its number.
std::optional<int> parseChoice(const SettingEntry& entry, const QString& text) {
  bool ok = false;
  const int n = text.toInt(&ok);
  // Text that reads as a number is settled here: with a range of 0 to 8, "9" is refused without a
  // look at the names.
  if (ok) return n >= entry.low && n <= entry.high ? std::optional<int>(n) : std::nullopt;
  for (int i = entry.low; i <= entry.high; ++i) {
    if (text == QLatin1String(entry.choices[i])) return i;
  }
  return std::nullopt;
}

QString choiceList(const SettingEntry& entry) {
  QStringList names;
  for (int i = entry.low; i <= entry.high; ++i) names << QLatin1String(entry.choices[i]);
  return names.join(QStringLiteral(", "));
}

}  // namespace

// Without 0x the text is decimal, so "010" is 10, while "0x10" is 16. Zero is no window in X, and
// ids have 32 bits; the 64-bit value lets 4294967296 be refused instead of wrapping to 0.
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
  // The first argument alone decides whether this is a daemon's call; otherwise the form stays
  // NotDaemon. The loop below still starts at 0, because a leading -window-id has a value to read.
  if (args.isEmpty() || !(isRoot(args[0]) || isWindowId(args[0]))) return o;
  o.form = DaemonOptions::Form::Ok;
  // Drops the overrides collected so far, so that a bad line changes no setting. The window id and
  // the panel flag keep what was read, so callers have to look at the form first.
  const auto bad = [&o](const QString& message) {
    o.form = DaemonOptions::Form::Bad;
    o.error = message;
    o.overrides.clear();
    return o;
  };
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    // Null at the last argument, which the options that need a value treat like a malformed one.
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
    if (isPanel(a)) {
      o.panel = true;
      continue;
    }
    bool known = false;
    for (const SettingEntry& entry : kSettingTable) {
      if (entry.option == OptionKind::None) continue;
      const QString name = QLatin1String(entry.optionName);
      if (entry.option == OptionKind::Switch) {
        // A switch takes no value, so the index stays: "-name" stores 1, "-no-name" stores 0.
        if (isOption(a, name) || isOption(a, QStringLiteral("no-") + name)) {
          o.overrides.emplace_back(entry.key, isOption(a, name) ? 1 : 0);
          known = true;
          break;
        }
        continue;
      }
      if (!isOption(a, name)) continue;
      if (entry.option == OptionKind::Choice) {
        const auto choice = value ? parseChoice(entry, *value) : std::nullopt;
        if (!choice) {
          return bad(localizedText("%1 には %2 から %3 までの数か次の名前が必要です: %4",
                                   "%1 needs a number from %2 to %3 or one of these names: %4")
                         .arg(a)
                         .arg(entry.low)
                         .arg(entry.high)
                         .arg(choiceList(entry)));
        }
        o.overrides.emplace_back(entry.key, *choice);
      } else {
        // Starts false so that a missing value is an error even where 0 lies in the range.
        bool ok = false;
        const int v = value ? value->toInt(&ok) : 0;
        if (!ok || v < entry.low || v > entry.high) {
          return bad(localizedText("%1 には %2 から %3 までの整数が必要です。",
                                   "%1 needs a whole number from %2 to %3.")
                         .arg(a)
                         .arg(entry.low)
                         .arg(entry.high));
        }
        o.overrides.emplace_back(entry.key, v);
      }
      // Steps over the value, which would otherwise be read as an unknown argument.
      ++i;
      known = true;
      break;
    }
    if (!known) return bad(localizedText("不明な引数です: %1", "unknown argument: %1").arg(a));
  }
  // Done after the loop because -panel may stand anywhere on the line.
  if (o.panel) {
    // What the panel left at its default it left out: the default goes first, so that the
    // options given win.
    std::vector<std::pair<const char*, int>> all;
    for (const SettingEntry& entry : kSettingTable) {
      if (entry.option != OptionKind::None) {
        all.emplace_back(entry.key, entry.numberDefaults[int(Reader::Dialog)]);
      }
    }
    // With a default of 100 and 40 given, the list holds 100, then 40, and 40 wins.
    all.insert(all.end(), o.overrides.begin(), o.overrides.end());
    o.overrides = std::move(all);
  }
  return o;
}

void applyDaemonOverrides(const DaemonOptions& options, SettingsStore& store) {
  for (const auto& [setting, value] : options.overrides) store.overrideInt(setting, value);
}

unsigned long chooseDaemonWindow(const DaemonOptions& options, const QString& environment,
                                 unsigned long root) {
  if (options.windowId) return *options.windowId;
  // An unusable environment value falls through to the root, whereas a bad -window-id has already
  // failed the parse.
  if (const auto id = parseWindowId(environment)) return *id;
  return root;
}

}  // namespace tolvani
