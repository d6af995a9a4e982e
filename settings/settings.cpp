#include "settings/settings.h"

#include <QDir>
#include <QSettings>

namespace tolvani {
namespace {

constexpr auto kGroup = "Config";

// The preview's face: "ＭＳ　明朝", with a full-width space between the words.
const QString kPreviewFace = QStringLiteral(u"ＭＳ\u3000明朝");

}  // namespace

QString defaultSayingsPath() {
  return QDir::home().absoluteFilePath(QStringLiteral("tolvani.txt"));
}

SettingsStore::SettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("Tolvani_Saver"),
                                            QStringLiteral("ScreenSaver"))) {
  settings_->beginGroup(kGroup);
}

SettingsStore::~SettingsStore() = default;

int SettingsStore::readInt(const char* name, int fallback) const {
  if (const auto it = overrides_.find(name); it != overrides_.end()) return it->second;
  const QVariant v = settings_->value(QLatin1String(name));
  if (!v.isValid()) return fallback;
  bool ok = false;
  const qlonglong n = v.toString().trimmed().toLongLong(&ok);
  // A hand-edited value that is no 32-bit number reads as if it were missing.
  if (!ok || n < INT32_MIN || n > INT32_MAX) return fallback;
  return int(n);
}

QString SettingsStore::readString(const char* name, const QString& fallback) const {
  const QVariant v = settings_->value(QLatin1String(name));
  if (!v.isValid() || !v.canConvert<QString>()) return fallback;
  return v.toString();
}

void SettingsStore::writeInt(const char* name, int value) {
  settings_->setValue(QLatin1String(name), value);
}

void SettingsStore::writeString(const char* name, const QString& value) {
  settings_->setValue(QLatin1String(name), value);
}

void SettingsStore::overrideInt(const char* name, int value) { overrides_[name] = value; }

bool SettingsStore::sync() {
  settings_->sync();
  return settings_->status() == QSettings::NoError;
}

Settings readSaverSettings(const SettingsStore& store) {
  Settings s;
  s.number = store.readInt("number", 7);
  s.speed = store.readInt("speed", 100);
  s.ref = store.readString("ref", defaultSayingsPath());
  s.serious = store.readInt("serious", 0);
  s.original = store.readInt("original", 0);
  s.relief = store.readInt("relief", 1);
  s.emode = store.readInt("emode", 0);
  return s;
}

Settings readDisplayFontSettings(const SettingsStore& store) {
  Settings s;
  s.fontname = store.readString("fontname", QStringLiteral("System"));
  s.fontsize = store.readInt("fontsize", 12);
  s.bold = store.readInt("bold", 400);
  s.italic = store.readInt("italic", 0);
  return s;
}

Settings readDialogSettings(const SettingsStore& store) {
  Settings s;
  s.number = store.readInt("number", 7);
  s.speed = store.readInt("speed", 100);
  s.fontsize = store.readInt("fontsize", 12);
  s.fontname = store.readString("fontname", QStringLiteral("System"));
  s.ref = store.readString("ref", defaultSayingsPath());
  s.bold = store.readInt("bold", 400);
  s.italic = store.readInt("italic", 0);
  s.serious = store.readInt("serious", 0);
  s.original = store.readInt("original", 0);
  s.relief = store.readInt("relief", 1);
  s.emode = store.readInt("emode", 0);
  return s;
}

Settings readPreviewSettings(const SettingsStore& store) {
  Settings s;
  s.fontname = store.readString("fontname", kPreviewFace);
  s.fontsize = store.readInt("fontsize", 16);
  s.bold = store.readInt("bold", 400);
  s.italic = store.readInt("italic", 0);
  return s;
}

void writeDialogSettings(SettingsStore& store, const Settings& v, bool writeSpeed) {
  store.writeInt("number", v.number);
  if (writeSpeed) store.writeInt("speed", v.speed);
  store.writeInt("fontsize", v.fontsize);
  store.writeString("fontname", v.fontname);
  store.writeString("ref", v.ref);
  store.writeInt("bold", v.bold);
  store.writeInt("italic", v.italic);
  store.writeInt("serious", v.serious);
  store.writeInt("original", v.original);
  store.writeInt("relief", v.relief);
  store.writeInt("emode", v.emode);
}

}  // namespace tolvani
