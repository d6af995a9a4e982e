/*
 * Moves integer and text values between a per-user QSettings store and a plain record. The rows of
 * the setting table drive both directions: a read asks the store for each row its reader uses,
 * with that reader's default as the fallback, and a write walks the dialog's rows. Integer reads
 * look at this run's overrides first and then parse the stored text. After writing, sync tells
 * whether the values reached the store.
 */
#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>

#include "settings/setting_table.h"

namespace tolvani {
namespace {

constexpr auto kGroup = "Config";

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
      // A later line with the same key replaces an earlier one, and a line that starts with "="
      // has no key and is skipped.
      if (eq > 0 && line.left(eq).trimmed() == key) found = line.mid(eq + 1).trimmed();
    }
  }
  if (found.contains('"') || found.contains('\\')) return {};
  return QString::fromUtf8(found);
}

}  // namespace

QString defaultSayingsPath() { return textDefault(settingEntry("ref"), Reader::Saver); }

SettingsStore::SettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("Tolvani_Saver"),
                                            QStringLiteral("ScreenSaver"))) {
  // The group stays open as long as the store lives, so keys are passed without a "Config/"
  // prefix.
  settings_->beginGroup(kGroup);
}

// Defined here, where QSettings is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
SettingsStore::~SettingsStore() = default;

int SettingsStore::readInt(const char* name, int fallback) const {
  if (const auto it = overrides_.find(name); it != overrides_.end()) return it->second;
  const QVariant v = settings_->value(QLatin1String(name));
  if (!v.isValid()) return fallback;
  bool ok = false;
  // Parsed as 64 bits so that 3000000000 is seen as too large and gives the fallback. "12,5"
  // arrives as a list, comes back as that text, and fails to parse.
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
    // The raw line counts only if it has as many parts as the list: "A, B" gives two and is kept.
    // An empty raw text splits into one part, so a two-part list is joined instead.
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

QString textDefault(const SettingEntry& entry, Reader reader) {
  // Only defaults pass through here; a stored text that starts with "~/" is not expanded.
  const QString text = QString::fromUtf8(entry.textDefaults[int(reader)]);
  return text.startsWith(QLatin1String("~/")) ? QDir::home().absoluteFilePath(text.mid(2)) : text;
}

Settings::Settings() {
  for (const SettingEntry& entry : kSettingTable) {
    // The integer fields have no initialisers, so one without a table row would stay
    // indeterminate.
    if (entry.number) this->*entry.number = entry.numberDefaults[int(Reader::Dialog)];
  }
  fontname = textDefault(settingEntry("fontname"), Reader::Dialog);
}

Settings readSettings(const SettingsStore& store, Reader reader) {
  Settings s;
  for (const SettingEntry& entry : kSettingTable) {
    if (!entry.readBy(reader)) continue;
    if (entry.number) {
      // The stored number is not clamped to the row's range: 500 for "number" reads as 500.
      s.*entry.number = store.readInt(entry.key, entry.numberDefaults[int(reader)]);
    } else {
      s.*entry.text = store.readString(entry.key, textDefault(entry, reader));
    }
  }
  return s;
}

Settings readSaverSettings(const SettingsStore& store) {
  return readSettings(store, Reader::Saver);
}

Settings readDisplayFontSettings(const SettingsStore& store) {
  return readSettings(store, Reader::DisplayFont);
}

Settings readDialogSettings(const SettingsStore& store) {
  return readSettings(store, Reader::Dialog);
}

Settings readPreviewSettings(const SettingsStore& store) {
  return readSettings(store, Reader::Preview);
}

void writeDialogSettings(SettingsStore& store, const Settings& v) {
  for (const SettingEntry& entry : kSettingTable) {
    if (!entry.readBy(Reader::Dialog)) continue;
    // A speed of 0 lies below 1, so the row is skipped and the stored speed stays.
    if (entry.writtenOnlyWhenChosen &&
        (v.*entry.number < entry.low || v.*entry.number > entry.high)) {
      continue;
    }
    if (entry.number) {
      store.writeInt(entry.key, v.*entry.number);
    } else {
      store.writeString(entry.key, v.*entry.text);
    }
  }
}

}  // namespace tolvani
