// The eleven values of the profile section Config. There is no shared loader: each reader
// asks for its own values, at its own moment, with defaults of its own (settings/setting_table.h),
// and never writes a default back. The store is QSettings, organisation "Tolvani_Saver",
// application "ScreenSaver", group "Config".
#pragma once

#include <QString>
#include <map>
#include <memory>
#include <string>

class QSettings;

namespace tolvani {

// The fields' names, types and defaults are declared in settings/setting_table.h.
struct Settings {
  // Before any reading: the settings dialog's defaults, and no sayings file.
  Settings();

  int speed;
  int number;
  QString ref;
  int serious;
  int original;
  int relief;
  int emode;
  QString fontname;
  int fontsize;
  int bold;
  int italic;
};

// The default path of the user's sayings file: tolvani.txt in the home directory.
QString defaultSayingsPath();

// Access to the per-user store. Reads give the caller's default for a missing value and for a
// value of the wrong type (text where a number belongs).
class SettingsStore {
 public:
  SettingsStore();
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  int readInt(const char* name, int fallback) const;
  QString readString(const char* name, const QString& fallback) const;
  void writeInt(const char* name, int value);
  void writeString(const char* name, const QString& value);
  // Makes pending writes durable; false when the store could not be written.
  bool sync();
  // A value that reads in place of the stored one for the rest of this run (a daemon's
  // command-line option); it is never written.
  void overrideInt(const char* name, int value);

 private:
  QString valueText(const char* name) const;

  std::unique_ptr<QSettings> settings_;
  std::map<std::string, int> overrides_;
};

// The saver window, when it is constructed: number, speed, ref, serious, original, relief,
// emode. The other fields keep their initial values.
Settings readSaverSettings(const SettingsStore& store);
// The display font, when the saver window is created: fontname, fontsize, bold, italic.
Settings readDisplayFontSettings(const SettingsStore& store);
// The settings dialog, when it opens: all eleven in the dialog's order.
Settings readDialogSettings(const SettingsStore& store);
// The preview, at every repaint: fontname ("ＭＳ　明朝"), fontsize (16), bold, italic.
Settings readPreviewSettings(const SettingsStore& store);
// The settings dialog after OK: the eleven in the dialog's order. A value written only when
// chosen (speed) is written only when it lies in its range: the dialog gives 0 for one the
// user did not choose (the slider was not moved).
void writeDialogSettings(SettingsStore& store, const Settings& values);

}  // namespace tolvani
