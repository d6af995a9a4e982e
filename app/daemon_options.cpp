#include "app/daemon_options.h"

namespace tolvani {
namespace {

bool isRoot(const QString& a) {
  return a == QLatin1String("-root") || a == QLatin1String("--root");
}
bool isWindowId(const QString& a) {
  return a == QLatin1String("-window-id") || a == QLatin1String("--window-id");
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
  for (int i = 0; i < args.size(); ++i) {
    if (isRoot(args[i])) continue;
    if (isWindowId(args[i])) {
      const auto id = i + 1 < args.size() ? parseWindowId(args[i + 1]) : std::nullopt;
      if (!id) {
        o.form = DaemonOptions::Form::Bad;
        o.error =
            QStringLiteral("%1 にはウィンドウ ID (10 進数か 0x で始まる 16 進数) が必要です。")
                .arg(args[i]);
        return o;
      }
      o.windowId = id;
      ++i;
      continue;
    }
    o.form = DaemonOptions::Form::Bad;
    o.error = QStringLiteral("不明な引数です: %1").arg(args[i]);
    return o;
  }
  return o;
}

unsigned long chooseDaemonWindow(const DaemonOptions& options, const QString& environment,
                                 unsigned long root) {
  if (options.windowId) return *options.windowId;
  if (const auto id = parseWindowId(environment)) return *id;
  return root;
}

}  // namespace tolvani
