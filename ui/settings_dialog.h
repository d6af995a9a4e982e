// The settings dialog (template 130) and the routine that runs it in settings mode.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

#include "settings/settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSlider;

namespace tolvani {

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
  // After OK: the values to store; speed is the last slider position, 0 when it was not moved.
  Settings values() const;
  void setCommandTarget(CommandTarget* target) { commands_ = target; }

  // OK: takes and checks the fields; the dialog stays open when a check fails.
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void initDialog();
  void onSpeedSliderMoved();
  void onFontButton();
  void onEditSayings();
  void onEffectSelected();
  void onHomePage();
  void routeCommand(int commandId);

  QString refPath_;
  int eraseEffect_ = 0;
  int fontWeight_ = 400;
  int fontItalic_ = 0;
  QString fontName_;
  int fontSize_ = 12;
  int chosenSpeed_ = 0;
  int sayingsPerScreen_ = 7;
  int initialSpeed_ = 100;
  int seriousMode_ = 0;
  int originalMode_ = 0;
  int reliefMode_ = 0;

  QComboBox* effectCombo_;
  QLineEdit* countField_;
  QSlider* speedSlider_;
  QCheckBox* seriousBox_;
  QCheckBox* originalBox_;
  QCheckBox* reliefBox_;
  CommandTarget* commands_ = nullptr;
  bool initialised_ = false;
};

// Settings mode: reads the eleven values, runs the dialog modally and, after OK, writes them
// back (speed only when the slider was moved). commands receives the version button; it may
// be null. True when the dialog was left with OK.
bool runSettingsDialog(SettingsStore& store, CommandTarget* commands);

}  // namespace tolvani
