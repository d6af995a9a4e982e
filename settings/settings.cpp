#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>

namespace tolvani {
namespace {

constexpr auto kGroup = "Config";

// The preview's face: "ＭＳ　明朝", with a full-width space between the words.
const QString kPreviewFace = QStringLiteral(u"ＭＳ\u3000明朝");

// The text after "name=" in the group's section of the store's file, as the user wrote it;
// empty when the line cannot be found or holds quotes or escapes, whose reading is QSettings'.
QString rawValueText(const QSettings& settings, const char* name) {
  QFile file(settings.fileName());
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  const QByteArray section = QByteArray("[") + kGroup + "]";
  const QByteArray key(name);
  bool inGroup = false;
  QByteArray found;
  while (!file.atEnd()) {
    const QByteArray line = file.readLine().trimmed();
    if (line.startsWith('[')) {
      inGroup = line == section;
    } else if (inGroup) {
      const qsizetype eq = line.indexOf('=');
      if (eq > 0 && line.left(eq).trimmed() == key) found = line.mid(eq + 1).trimmed();
    }
  }
  if (found.contains('"') || found.contains('\\')) return {};
  return QString::fromUtf8(found);
}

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
  const qlonglong n = valueText(name).trimmed().toLongLong(&ok);
  // A hand-edited value that is no 32-bit number reads as if it were missing.
  if (!ok || n < INT32_MIN || n > INT32_MAX) return fallback;
  return int(n);
}

QString SettingsStore::valueText(const char* name) const {
  const QVariant v = settings_->value(QLatin1String(name));
  // A hand-edited value with an unquoted comma comes back as a list: it reads as the user
  // wrote it, or as its parts joined with ", " when the line itself cannot be had.
  if (v.typeId() == QMetaType::QStringList) {
    const QStringList parts = v.toStringList();
    const QString raw = rawValueText(*settings_, name);
    return raw.split(QLatin1Char(',')).size() == parts.size() ? raw
                                                              : parts.join(QStringLiteral(", "));
  }
  return v.toString();
}

QString SettingsStore::readString(const char* name, const QString& fallback) const {
  const QVariant v = settings_->value(QLatin1String(name));
  if (!v.isValid() || (!v.canConvert<QString>() && v.typeId() != QMetaType::QStringList)) {
    return fallback;
  }
  return valueText(name);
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
