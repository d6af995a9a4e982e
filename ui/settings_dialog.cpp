#include "ui/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "res/dialog_templates.h"
#include "saver/erase_transitions.h"
#include "settings/setting_table.h"
#include "ui/browser_launch.h"
#include "ui/cp932_limit_validator.h"
#include "ui/dialog_builder.h"
#include "ui/field_exchange.h"
#include "ui/font_choice.h"
#include "ui/font_chooser.h"
#include "ui/messages.h"
#include "ui/sayings_editor_dialog.h"
#include "ui/up_down_control.h"

#ifndef TOLVANI_HOME_PAGE
#error "TOLVANI_HOME_PAGE must name the maker's home page"
#endif

namespace tolvani {
namespace {

constexpr const SettingEntry& kSpeed = settingEntry("speed");
constexpr const SettingEntry& kCount = settingEntry("number");
constexpr const SettingEntry& kEffect = settingEntry("emode");
constexpr int kMinSpeed = kSpeed.low;
constexpr int kMaxSpeed = kSpeed.high;
constexpr int kMinCount = kCount.low;
constexpr int kMaxCount = kCount.high;

}  // namespace

QUrl homePageUrl() { return QUrl(QStringLiteral(TOLVANI_HOME_PAGE)); }

SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent) {
  buildFromTemplate(this, res::kSettingsTemplate);
  effectCombo_ = control<QComboBox>(this, res::kEffectList);
  countField_ = control<QLineEdit>(this, res::kCountField);
  speedSlider_ = control<QSlider>(this, res::kSpeedSlider);
  seriousBox_ = control<QCheckBox>(this, res::kSeriousCheck);
  originalBox_ = control<QCheckBox>(this, res::kOriginalCheck);
  reliefBox_ = control<QCheckBox>(this, res::kReliefCheck);

  auto button = [this](int id) { return control<QPushButton>(this, id); };
  connect(button(res::kIdOk), &QPushButton::clicked, this, &SettingsDialog::accept);
  connect(button(res::kIdCancel), &QPushButton::clicked, this, &SettingsDialog::reject);
  connect(button(res::kFontButton), &QPushButton::clicked, this, &SettingsDialog::onFontButton);
  connect(button(res::kEditSayingsButton), &QPushButton::clicked, this,
          &SettingsDialog::onEditSayings);
  connect(button(res::kHomePageButton), &QPushButton::clicked, this, &SettingsDialog::onHomePage);
  // The dialog has no handler of its own for the version button: the command goes on.
  connect(button(res::kAboutCommand), &QPushButton::clicked, this,
          [this] { routeCommand(res::kAboutCommand); });

  // Every movement by the user (drag, click beside the thumb, keys, wheel) is an action;
  // setting the position from the program is not, so chosenSpeed stays 0 until the user moves.
  connect(speedSlider_, &QSlider::actionTriggered, this, &SettingsDialog::onSpeedSliderMoved);
  connect(speedSlider_, &QSlider::sliderReleased, this, &SettingsDialog::onSpeedSliderMoved);
  connect(effectCombo_, &QComboBox::activated, this, &SettingsDialog::onEffectSelected);
}

void SettingsDialog::setValues(const Settings& v) {
  sayingsPerScreen_ = v.number;
  initialSpeed_ = v.speed;
  fontSize_ = v.fontsize;
  fontName_ = v.fontname;
  refPath_ = v.ref;
  fontWeight_ = v.bold;
  fontItalic_ = v.italic;
  seriousMode_ = v.serious;
  originalMode_ = v.original;
  reliefMode_ = v.relief;
  eraseEffect_ = v.emode;
  chosenSpeed_ = 0;
}

Settings SettingsDialog::values() const {
  Settings v;
  v.number = sayingsPerScreen_;
  v.speed = chosenSpeed_;
  v.fontsize = fontSize_;
  v.fontname = fontName_;
  v.ref = refPath_;
  v.bold = fontWeight_;
  v.italic = fontItalic_;
  v.serious = seriousMode_;
  v.original = originalMode_;
  v.relief = reliefMode_;
  v.emode = eraseEffect_;
  return v;
}

void SettingsDialog::showEvent(QShowEvent* event) {
  if (!initialised_) {
    initialised_ = true;
    initDialog();
  }
  QDialog::showEvent(event);
}

void SettingsDialog::initDialog() {
  // A stored number outside the range is shown as it is; OK refuses it until corrected.
  setFieldText(countField_, QString::number(sayingsPerScreen_));
  seriousBox_->setChecked(seriousMode_ != 0);
  originalBox_->setChecked(originalMode_ != 0);
  reliefBox_->setChecked(reliefMode_ != 0);

  control<UpDownControl>(this, res::kCountSpin)->setRange(kMinCount, kMaxCount);

  speedSlider_->setRange(kMinSpeed, kMaxSpeed);
  speedSlider_->setValue(initialSpeed_);  // a stored value outside shows the nearest end
  speedSlider_->setTickInterval(30);
  speedSlider_->setSingleStep(15);
  // The old control's default page: a fifth of the range.
  speedSlider_->setPageStep((kMaxSpeed - kMinSpeed) / 5);

  effectCombo_->clear();
  for (const char* name : kEraseEffectTexts) effectCombo_->addItem(QString::fromUtf8(name));
  static_assert(kEffect.high - kEffect.low + 1 == int(kEraseEffectTexts.size()));
  const bool known = eraseEffect_ >= kEffect.low && eraseEffect_ <= kEffect.high;
  effectCombo_->setCurrentIndex(known ? eraseEffect_ : -1);

  control<QPushButton>(this, res::kIdOk)->setFocus(Qt::OtherFocusReason);
}

void SettingsDialog::accept() {
  FieldTaker take(this);
  take.number(countField_, kMinCount, kMaxCount, sayingsPerScreen_);
  if (take.failed()) return;
  seriousMode_ = seriousBox_->isChecked() ? 1 : 0;
  originalMode_ = originalBox_->isChecked() ? 1 : 0;
  reliefMode_ = reliefBox_->isChecked() ? 1 : 0;
  QDialog::accept();
}

void SettingsDialog::onSpeedSliderMoved() { chosenSpeed_ = speedSlider_->sliderPosition(); }

void SettingsDialog::onEffectSelected() { eraseEffect_ = effectCombo_->currentIndex(); }

void SettingsDialog::onFontButton() {
  const int dpiY = logicalDpiY();
  const FontChoice stored{fontName_, fontSize_, fontWeight_, fontItalic_};
  FontChooserDialog chooser(initialChooserFont(stored, dpiY), dpiY, this);
  if (chooser.exec() != QDialog::Accepted) return;
  const FontChoice choice = fontChoiceOf(chooser.chosen());
  fontSize_ = choice.size;
  fontName_ = choice.name;
  fontItalic_ = choice.italic;
  fontWeight_ = choice.weight;
}

void SettingsDialog::onEditSayings() {
  SayingsEditorDialog editor(refPath_, this);
  if (editor.exec() != QDialog::Accepted) return;
  QString error;
  // The path is taken over only when the list is where it says; otherwise the user is told
  // and the setting keeps pointing at the file that still holds the old sayings.
  if (editor.saveList(&error)) {
    refPath_ = editor.filePath();
  } else {
    showMessage(
        this,
        error + QStringLiteral(u"\nトルヴァニファイルの場所は「%1」のままです。").arg(refPath_));
  }
}

void SettingsDialog::onHomePage() {
  openInBrowser(homePageUrl(), this, [this] {
    showMessage(this, QStringLiteral(u"ウェブ起動できません"), QMessageBox::Warning);
  });
}

void SettingsDialog::routeCommand(int commandId) {
  if (commands_) commands_->onCommand(commandId, this);
}

bool runSettingsDialog(SettingsStore& store, CommandTarget* commands) {
  SettingsDialog dialog;
  dialog.setCommandTarget(commands);
  dialog.setValues(readDialogSettings(store));
  if (dialog.exec() != QDialog::Accepted) return false;
  const Settings values = dialog.values();
  writeDialogSettings(store, values, values.speed >= kMinSpeed && values.speed <= kMaxSpeed);
  store.sync();
  return true;
}

}  // namespace tolvani
