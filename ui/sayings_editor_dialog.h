// The sayings editor (template 136): one entry of the user's list at a time, and the choice of
// the file that holds the list. The list is loaded when the editor opens; the caller saves it
// after OK.
#pragma once

#include <QDialog>
#include <QString>
#include <string>

#include "sayings_file/user_sayings.h"

class QLineEdit;

namespace tolvani {

class SayingsEditorDialog : public QDialog {
  Q_OBJECT

 public:
  explicit SayingsEditorDialog(const QString& path, QWidget* parent = nullptr);

  // Empties the list and reads it from filePath (a missing file is created empty); returns
  // the number of complete pairs.
  int loadList();
  // Writes the list to filePath in the encoding the file had; false and a Japanese message in
  // error when it could not. A file that could not be read is not replaced unless the user
  // said yes to it, nor one that changed since it was loaded.
  bool saveList(QString* error = nullptr);

  const QString& filePath() const { return filePath_; }
  int entryNumber() const { return entryNumber_; }
  const UserSayingList& userSayings() const { return userSayings_; }

  // OK: takes and checks the fields; the dialog stays open when a check fails.
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  enum class Take { Ok, Failed, EntryOutOfRange };

  void initDialog();
  Take takeFields();
  void fillFields();
  // Only an entry number from 0 to 199 may reach the list.
  bool takeForEntry();
  void showEntryTexts();
  void reportLoadError();
  // False when filePath is the loaded file and the user does not want it replaced: it could
  // not be read (asked once), or another program changed it since it was loaded.
  bool mayReplaceFile();
  bool askToReplace(const QString& why);
  // The entry the editor opens on after loading count pairs.
  int firstFreeEntry(int count) const;

  void onAdd();
  void onDelete();
  void onEntryNumberChanged();
  void onBrowse();

  UserSayingList userSayings_;
  std::string personText_;
  std::string sayingText_;
  int entryNumber_ = 0;
  QString filePath_;
  QString loadError_;
  LoadedSayingsFile loaded_;
  QString loadedPath_;
  bool replaceConfirmed_ = false;

  QLineEdit* personField_;
  QLineEdit* sayingField_;
  QLineEdit* numberField_;
  QLineEdit* pathField_;
  bool initialised_ = false;
};

}  // namespace tolvani
