// The settings dialog (template 130) and the routine that runs it in settings mode.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>
#include <set>
#include <vector>

#include "settings/settings.h"

namespace tolvani {

class FieldTaker;
struct SettingEntry;

// Receives the commands that a dialog does not handle itself, which go on to the
// application object. The version button sends res::kAboutCommand (57664).
class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  // source is the dialog whose control sent the command. True when the command was handled.
  virtual bool onCommand(int commandId, QWidget* source) = 0;
};

// The address the home-page button opens, from the build setting TOLVANI_HOME_PAGE.
QUrl homePageUrl();

class SettingsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit SettingsDialog(QWidget* parent = nullptr);

  // Before the dialog is shown: the values read when it opens. The slider counts as not moved.
  void setValues(const Settings& values);
  // After OK: the values to store; a value written only when chosen (speed, the slider's last
  // position) is 0 when the user did not choose it.
  Settings values() const;
  void setCommandTarget(CommandTarget* target) { commands_ = target; }

  // OK: takes and checks the fields; the dialog stays open when a check fails.
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // A setting of the table and the control of the dialog that shows it.
  struct Binding {
    const SettingEntry* entry;
    QWidget* control;
  };

  void initDialog();
  void showValue(const Binding& binding);
  void takeValue(const Binding& binding, FieldTaker& take);
  void onFontButton();
  void onEditSayings();
  void onHomePage();
  void routeCommand(int commandId);

  // The values read when the dialog opened, as the controls and choosers have changed them.
  Settings values_;
  std::vector<Binding> bindings_;
  // The settings written only when the user chose them, that were chosen in this run.
  std::set<const SettingEntry*> chosen_;
  CommandTarget* commands_ = nullptr;
  bool initialised_ = false;
};

// Settings mode: reads the eleven values, runs the dialog modally and, after OK, writes them
// back (speed only when the slider was moved). commands receives the version button; it may
// be null. True when the dialog was left with OK.
bool runSettingsDialog(SettingsStore& store, CommandTarget* commands);

}  // namespace tolvani
