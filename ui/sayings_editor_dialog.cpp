#include "ui/sayings_editor_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include "platform/text/cp932.h"
#include "res/dialog_templates.h"
#include "ui/cp932_limit_validator.h"
#include "ui/dialog_builder.h"
#include "ui/dialog_look.h"
#include "ui/field_exchange.h"
#include "ui/messages.h"

namespace tolvani {
namespace {

constexpr int kMaxPersonBytes = 63;
constexpr int kMaxSayingBytes = 250;
constexpr int kMaxPathBytes = 255;
constexpr int kLastEntry = kMaxUserSayings - 1;

}  // namespace

SayingsEditorDialog::SayingsEditorDialog(const QString& path, QWidget* parent)
    : QDialog(parent), filePath_(path) {
  buildFromTemplate(this, res::kEditorTemplate);
  personField_ = control<QLineEdit>(this, res::kPersonField);
  sayingField_ = control<QLineEdit>(this, res::kSayingField);
  numberField_ = control<QLineEdit>(this, res::kEntryNumberField);
  pathField_ = control<QLineEdit>(this, res::kPathField);
  personField_->setValidator(new Cp932LimitValidator(personField_, kMaxPersonBytes, true));
  sayingField_->setValidator(new Cp932LimitValidator(sayingField_, kMaxSayingBytes, true));
  pathField_->setValidator(new Cp932LimitValidator(pathField_, kMaxPathBytes, false));

  auto button = [this](int id) { return control<QPushButton>(this, id); };
  connect(button(res::kIdOk), &QPushButton::clicked, this, &SayingsEditorDialog::accept);
  connect(button(res::kAddButton), &QPushButton::clicked, this, &SayingsEditorDialog::onAdd);
  connect(button(res::kDeleteButton), &QPushButton::clicked, this, &SayingsEditorDialog::onDelete);
  connect(button(res::kBrowseButton), &QPushButton::clicked, this, &SayingsEditorDialog::onBrowse);
  // textEdited comes only from the user's changes, never from filling the field.
  connect(numberField_, &QLineEdit::textEdited, this, &SayingsEditorDialog::onEntryNumberChanged);
}

int SayingsEditorDialog::loadList() {
  const int count = loadEditorSayings(filePath_, userSayings_, loaded_);
  loadError_ = loaded_.error;
  loadedPath_ = filePath_;
  replaceConfirmed_ = false;
  return count;
}

bool SayingsEditorDialog::saveList(QString* error) {
  if (loaded_.unreadable && filePath_ == loadedPath_ && !replaceConfirmed_) {
    if (error) {
      *error = QStringLiteral(
                   u"ファイル「%"
                   u"1」は読み込めなかったため、保存しませんでした。元のファイルはそのままです。")
                   .arg(filePath_);
    }
    return false;
  }
  // The list keeps the encoding of the file it came from, and what it could not hold,
  // wherever it goes; the file it came from is replaced only as it was loaded.
  // (A file that could not be read is replaced as it is, once the user said yes.)
  const bool asLoaded = filePath_ == loadedPath_ && !loaded_.unreadable;
  return saveEditorSayings(filePath_, userSayings_, error, &loaded_, asLoaded);
}

bool SayingsEditorDialog::askToReplace(const QString& why) {
  QMessageBox box(QMessageBox::Warning, QString::fromUtf16(res::kAppTitle),
                  why + QStringLiteral(u"\nこのファイルを今の一覧で置き換えますか？"),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

bool SayingsEditorDialog::mayReplaceFile() {
  if (filePath_ != loadedPath_) return true;
  if (loaded_.unreadable) {
    if (!replaceConfirmed_) {
      replaceConfirmed_ = askToReplace(
          QStringLiteral(u"ファイル「%1」は読み込めなかったため、その中身はこの一覧にありません。")
              .arg(filePath_));
    }
    return replaceConfirmed_;
  }
  const std::optional<SayingsFingerprint> now = sayingsFileFingerprint(filePath_);
  // A file that cannot be read now is left to the save, which says why it failed.
  if (!now || *now == loaded_.loadedAs) return true;
  if (!askToReplace(QStringLiteral(u"ファイル「%1」は、この一覧を読み込んだ後でほかのプログラムに"
                                   u"変更されています。")
                        .arg(filePath_))) {
    return false;
  }
  // Replaced as it is now; a further change is noticed again.
  loaded_.loadedAs = *now;
  return true;
}

int SayingsEditorDialog::firstFreeEntry(int count) const {
  // A last saying without its person line is kept in the entry behind the pairs: the editor
  // opens behind it, so that storing does not overwrite it.
  if (count < kMaxUserSayings && !(userSayings_.texts[std::size_t(count)].empty() &&
                                   userSayings_.persons[std::size_t(count)].empty())) {
    return count + 1;
  }
  return count;
}

void SayingsEditorDialog::showEvent(QShowEvent* event) {
  if (!initialised_) {
    initialised_ = true;
    initDialog();
  }
  QDialog::showEvent(event);
}

void SayingsEditorDialog::initDialog() {
  fillFields();
  // Opens on the first entry behind the loaded ones, with both text fields empty.
  entryNumber_ = firstFreeEntry(loadList());
  fillFields();
  numberField_->setFocus(Qt::OtherFocusReason);
  numberField_->selectAll();
  if (!loadError_.isEmpty()) {
    // Told once the editor is on the screen, not while it is being shown.
    QMetaObject::invokeMethod(this, &SayingsEditorDialog::reportLoadError, Qt::QueuedConnection);
  }
}

void SayingsEditorDialog::reportLoadError() {
  if (!loadError_.isEmpty()) showMessage(this, loadError_);
}

SayingsEditorDialog::Take SayingsEditorDialog::takeFields() {
  FieldTaker take(this);
  QString text;
  if (take.text(personField_, kMaxPersonBytes, text)) personText_ = unicodeToCp932(text);
  if (take.text(sayingField_, kMaxSayingBytes, text)) sayingText_ = unicodeToCp932(text);
  int number = entryNumber_;
  if (take.number(numberField_, 0, kLastEntry, number)) entryNumber_ = number;
  if (take.text(pathField_, kMaxPathBytes, text)) filePath_ = text;
  if (take.failure() == FieldTaker::Failure::OutOfRange) return Take::EntryOutOfRange;
  return take.failed() ? Take::Failed : Take::Ok;
}

void SayingsEditorDialog::fillFields() {
  setFieldText(personField_, cp932ToUnicode(personText_));
  setFieldText(sayingField_, cp932ToUnicode(sayingText_));
  setFieldText(numberField_, QString::number(entryNumber_));
  setFieldText(pathField_, filePath_);
}

bool SayingsEditorDialog::takeForEntry() {
  // A failed text rule still lets the handler go on with the members as they stand, but an
  // entry number outside 0 to 199 (typed, or 200 after a full file) never reaches the list.
  if (takeFields() == Take::EntryOutOfRange) return false;
  return entryNumber_ >= 0 && entryNumber_ <= kLastEntry;
}

void SayingsEditorDialog::showEntryTexts() {
  sayingText_ = userSayings_.texts[std::size_t(entryNumber_)];
  personText_ = userSayings_.persons[std::size_t(entryNumber_)];
}

void SayingsEditorDialog::onAdd() {
  if (!takeForEntry()) return;
  userSayings_.texts[std::size_t(entryNumber_)] = sayingText_;
  userSayings_.persons[std::size_t(entryNumber_)] = personText_;
  if (entryNumber_ < kLastEntry) {
    ++entryNumber_;
  } else {
    showMessage(this, QStringLiteral(u"登録の最大数です"), QMessageBox::NoIcon);
  }
  showEntryTexts();
  fillFields();
}

void SayingsEditorDialog::onDelete() {
  if (!takeForEntry()) return;
  userSayings_.texts[std::size_t(entryNumber_)].clear();
  userSayings_.persons[std::size_t(entryNumber_)].clear();
  sayingText_.clear();
  personText_.clear();
  fillFields();
}

void SayingsEditorDialog::onEntryNumberChanged() {
  // What was typed into the text fields and not stored is dropped here.
  if (!takeForEntry()) return;
  showEntryTexts();
  fillFields();
}

void SayingsEditorDialog::onBrowse() {
  // The list goes to the file it came from before another is chosen; the fields are not
  // taken, so a path typed since is not used here.
  QString error;
  if (mayReplaceFile() && !saveList(&error)) showMessage(this, error);

  QFileDialog chooser(this, QStringLiteral(u"ファイルを開く"));
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  chooser.setAcceptMode(QFileDialog::AcceptOpen);
  chooser.setFileMode(QFileDialog::AnyFile);  // a new name creates the file
  chooser.setNameFilter(QStringLiteral(u"ﾃｷｽﾄ(*.TXT)"));
  // The old file system ignored case: "*.TXT" also lists a.txt.
  chooser.setFilter(chooser.filter() & ~QDir::CaseSensitive);
  fitFileChooserColumns(chooser);
  if (!filePath_.isEmpty()) {
    const QFileInfo current(filePath_);
    chooser.setDirectory(current.absolutePath());
    chooser.selectFile(current.fileName());
  }
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;

  filePath_ = QFileInfo(chooser.selectedFiles().constFirst()).absoluteFilePath();
  entryNumber_ = firstFreeEntry(loadList());
  if (entryNumber_ < kMaxUserSayings) {
    showEntryTexts();
  } else {
    sayingText_.clear();
    personText_.clear();
  }
  fillFields();
  reportLoadError();
}

void SayingsEditorDialog::accept() {
  if (takeFields() != Take::Ok) return;
  // The caller saves the list after OK: a file that could not be read is replaced only on
  // the user's yes; on a no the editor stays open.
  if (!mayReplaceFile()) return;
  QDialog::accept();
}

}  // namespace tolvani
