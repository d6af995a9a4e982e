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

// The control of each setting that the user changes in the dialog itself. The font's four
// values and the sayings file's path have none: their own choosers change them.
struct BoundControl {
  const char* key;
  int id;
};
constexpr BoundControl kBoundControls[] = {
    {"number", res::kCountField},    {"speed", res::kSpeedSlider},
    {"serious", res::kSeriousCheck}, {"original", res::kOriginalCheck},
    {"relief", res::kReliefCheck},   {"emode", res::kEffectList},
};

constexpr const SettingEntry& kSpeed = settingEntry("speed");
constexpr const SettingEntry& kCount = settingEntry("number");
constexpr const SettingEntry& kEffect = settingEntry("emode");

}  // namespace

QUrl homePageUrl() { return QUrl(QStringLiteral(TOLVANI_HOME_PAGE)); }

SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent) {
  buildFromTemplate(this, res::kSettingsTemplate);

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

  for (const BoundControl& bound : kBoundControls) {
    const SettingEntry& entry = settingEntry(bound.key);
    QWidget* widget = controlById(this, bound.id);
    bindings_.push_back({&entry, widget});
    if (auto* slider = qobject_cast<QSlider*>(widget)) {
      // Every movement by the user (drag, click beside the thumb, keys, wheel) is an action;
      // setting the position from the program is not, so the value counts as chosen only
      // once the user moves it.
      auto moved = [this, slider, &entry] {
        values_.*entry.number = slider->sliderPosition();
        chosen_.insert(&entry);
      };
      connect(slider, &QSlider::actionTriggered, this, moved);
      connect(slider, &QSlider::sliderReleased, this, moved);
    } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
      connect(list, &QComboBox::activated, this,
              [this, list, &entry] { values_.*entry.number = entry.low + list->currentIndex(); });
    }
  }
}

void SettingsDialog::setValues(const Settings& v) {
  values_ = v;
  chosen_.clear();
}

Settings SettingsDialog::values() const {
  Settings v = values_;
  for (const SettingEntry& entry : kSettingTable) {
    if (entry.writtenOnlyWhenChosen && !chosen_.count(&entry)) v.*entry.number = 0;
  }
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
  control<UpDownControl>(this, res::kCountSpin)->setRange(kCount.low, kCount.high);

  auto* speed = control<QSlider>(this, res::kSpeedSlider);
  speed->setTickInterval(30);
  speed->setSingleStep(15);
  // A fifth of the range, as a slider's page is by default.
  speed->setPageStep((kSpeed.high - kSpeed.low) / 5);

  auto* effects = control<QComboBox>(this, res::kEffectList);
  effects->clear();
  for (const char* name : kEraseEffectTexts) effects->addItem(QString::fromUtf8(name));
  static_assert(kEffect.high - kEffect.low + 1 == int(kEraseEffectTexts.size()));

  for (const Binding& b : bindings_) showValue(b);

  control<QPushButton>(this, res::kIdOk)->setFocus(Qt::OtherFocusReason);
}

void SettingsDialog::showValue(const Binding& b) {
  const SettingEntry& entry = *b.entry;
  const int value = values_.*entry.number;
  if (auto* field = qobject_cast<QLineEdit*>(b.control)) {
    // A stored number outside the range is shown as it is; OK refuses it until corrected.
    setFieldText(field, QString::number(value));
  } else if (auto* box = qobject_cast<QCheckBox*>(b.control)) {
    box->setChecked(value != 0);
  } else if (auto* slider = qobject_cast<QSlider*>(b.control)) {
    slider->setRange(entry.low, entry.high);
    slider->setValue(value);  // a stored value outside shows the nearest end
  } else if (auto* list = qobject_cast<QComboBox*>(b.control)) {
    const bool known = value >= entry.low && value <= entry.high;
    list->setCurrentIndex(known ? value - entry.low : -1);
  }
}

void SettingsDialog::takeValue(const Binding& b, FieldTaker& take) {
  const SettingEntry& entry = *b.entry;
  if (auto* field = qobject_cast<QLineEdit*>(b.control)) {
    take.number(field, entry.low, entry.high, values_.*entry.number);
  } else if (auto* box = qobject_cast<QCheckBox*>(b.control)) {
    values_.*entry.number = box->isChecked() ? 1 : 0;
  }
  // The slider and the list give their values as the user moves or picks.
}

void SettingsDialog::accept() {
  FieldTaker take(this);
  for (const Binding& b : bindings_) {
    takeValue(b, take);
    if (take.failed()) return;
  }
  QDialog::accept();
}

void SettingsDialog::onFontButton() {
  const int dpiY = logicalDpiY();
  const FontChoice stored{values_.fontname, values_.fontsize, values_.bold, values_.italic};
  FontChooserDialog chooser(initialChooserFont(stored, dpiY), dpiY, this);
  if (chooser.exec() != QDialog::Accepted) return;
  const FontChoice choice = fontChoiceOf(chooser.chosen());
  values_.fontsize = choice.size;
  values_.fontname = choice.name;
  values_.italic = choice.italic;
  values_.bold = choice.weight;
}

void SettingsDialog::onEditSayings() {
  SayingsEditorDialog editor(values_.ref, this);
  if (editor.exec() != QDialog::Accepted) return;
  QString error;
  // The path is taken over only when the list is where it says; otherwise the user is told
  // and the setting keeps pointing at the file that still holds the old sayings.
  if (editor.saveList(&error)) {
    values_.ref = editor.filePath();
  } else {
    showMessage(
        this,
        error + QStringLiteral(u"\nトルヴァニファイルの場所は「%1」のままです。").arg(values_.ref));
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
  writeDialogSettings(store, dialog.values());
  store.sync();
  return true;
}

}  // namespace tolvani
