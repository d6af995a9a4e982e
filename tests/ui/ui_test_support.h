// Shared helpers of the dialog tests: the raw settings store, files in a private folder.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>
#include <ostream>
#include <string>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tolvani::test {

// The settings section as the program stores it, for seeding and inspecting.
inline std::unique_ptr<QSettings> rawConfig() {
  auto s =
      std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                  QStringLiteral("Tolvani_Saver"), QStringLiteral("ScreenSaver"));
  s->beginGroup(QStringLiteral("Config"));
  return s;
}

inline void seedConfig(const char* key, const QVariant& value) {
  auto s = rawConfig();
  s->setValue(QLatin1String(key), value);
  s->sync();
}

inline QVariant storedConfig(const char* key) { return rawConfig()->value(QLatin1String(key)); }

inline void clearConfig() {
  auto s = rawConfig();
  s->remove(QString());
  s->sync();
}

inline void writeBytes(const QString& path, const std::string& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(bytes.data(), qint64(bytes.size()));
}

inline std::string readBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}

// n pairs "S<i>" / "P<i>" in the file's format.
inline std::string numberedPairs(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += "S" + std::to_string(i) + "\r\nP" + std::to_string(i) + "\r\n";
  }
  return out;
}

}  // namespace tolvani::test
