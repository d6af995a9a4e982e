// The font chooser of the settings dialog: the scalable faces, those that can show Japanese
// first, the four styles 標準, 斜体, 太字 and 太字 斜体 for every face, sizes 8 to 72 points.
#pragma once

#include <QDialog>
#include <QFont>
#include <QStringList>

#include "ui/font_choice.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace tolvani {

// The faces the chooser lists, by the names the locale gives them: scalable, those able to
// show Japanese first, and named in at most 31 CP932 bytes, so that the stored name finds the
// face again.
QStringList chooserFaces();

// The listed face that the display font draws for a stored face name ("ＭＳ　明朝" gives
// IPAMincho, or IPA明朝 in a Japanese locale); empty when the face drawn is not listed.
QString listedFaceFor(const QString& storedName, const QStringList& faces);

// The font the saver draws for a choice at dpiY, weight and slant synthesised where the face
// has none of its own.
QFont displayFontOf(const ChooserFont& font, int dpiY);

class FontChooserDialog : public QDialog {
  Q_OBJECT

 public:
  FontChooserDialog(const ChooserFont& initial, int dpiY, QWidget* parent = nullptr);

  // The choice; after OK it is what the user confirmed. A face that was never changed keeps
  // the name it was handed, byte for byte.
  ChooserFont chosen() const { return chosen_; }

  // OK: takes the size; the chooser stays open when it is not a number from 8 to 72.
  void accept() override;

  static const QStringList& styleNames();
  static const QList<int>& commonSizes();

 private:
  void onFaceSelected();
  void onStyleSelected();
  void onSizeSelected();
  void onSizeEdited(const QString& text);
  void updateSample();

  ChooserFont chosen_;
  int dpiY_;
  int initialFaceRow_ = -1;
  QListWidget* faceList_;
  QListWidget* styleList_;
  QLineEdit* sizeField_;
  QListWidget* sizeList_;
  QLabel* sample_;
};

}  // namespace tolvani
