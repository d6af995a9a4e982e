/*
 * Lets the user pick a face, a style and a size while a sample label follows the choice. The state
 * is chosen_: the constructor fills the widgets from it and only then connects their signals,
 * after which the slots write their part back and redraw the sample. Stored and listed face names
 * are compared by the family the display font's resolver draws for them, so the list agrees with
 * the sample. accept reads the size field once more before the dialog may close.
 */
#include "ui/font_chooser.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "platform/drawing_surface.h"
#include "platform/text/cp932.h"
#include "platform/text/font_faces.h"
#include "ui/cp932_limit_validator.h"
#include "ui/messages.h"

namespace tolvani {
namespace {

// Must agree with the constant of this name in font_choice.cpp, which cuts the face to that length
// when the choice is stored.
constexpr int kMaxFaceBytes = 31;

LogFont logFontOf(const QString& face, int pixels, int weight, bool italic) {
  LogFont f;
  // By the Windows LOGFONT convention a negative height is the character height, without the
  // internal leading.
  f.height = -pixels;
  f.weight = weight;
  f.italic = italic;
  f.faceName = unicodeToCp932(face);
  return f;
}

// Whole and tenths of points: "12", "10.5"; full-width digits as typed with an input method.
bool parseTenths(const QString& text, int* tenths) {
  bool ok = false;
  const double points = text.normalized(QString::NormalizationForm_KC).trimmed().toDouble(&ok);
  // The negated form also rejects a NaN, for which both comparisons are false. Decimals past the
  // first are then cut, not rounded: 10.59 gives 105.
  if (!ok || !(points >= kChooserMinPoints && points <= kChooserMaxPoints)) return false;
  *tenths = int(std::floor(points * 10 + 1e-6));
  return true;
}

// The reverse of parseTenths: 120 gives "12" and 105 gives "10.5". Whole sizes carry no decimal,
// so that they match the entries of the size list exactly.
QString sizeText(int tenths) {
  return tenths % 10 == 0 ? QString::number(tenths / 10)
                          : QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

QListWidget* listBox(QWidget* parent, const QString& name) {
  auto* list = new QListWidget(parent);
  list->setObjectName(name);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setUniformItemSizes(true);
  return list;
}

// The family the display font draws for a stored face name.
QString drawnFamily(const QString& storedName) {
  // Only the family is read from the result; the height and weight just complete the request.
  return QFontInfo(resolveFont(logFontOf(storedName, 16, 400, false))).family();
}

}  // namespace

QStringList chooserFaces() {
  QStringList faces;
  // The faces that can show Japanese come first; the others draw the sayings' characters
  // through the Japanese face the display font falls back to.
  for (const auto system : {QFontDatabase::Japanese, QFontDatabase::Any}) {
    // The second pass meets the Japanese families again; the contains test skips those already
    // listed, so they keep their place at the front.
    for (const QString& family : QFontDatabase::families(system)) {
      if (faces.contains(family) || QFontDatabase::isPrivateFamily(family) ||
          !QFontDatabase::isSmoothlyScalable(family)) {
        continue;
      }
      // The face name is stored in a field of 31 CP932 bytes: a name that does not fit or
      // has no CP932 form would not find its face again.
      if (!encodableInCp932(family) || cp932Length(family) > kMaxFaceBytes) continue;
      // Aliases such as "Sans Serif" draw another face, whose own name is listed.
      if (drawnFamily(family) != family) continue;
      faces << family;
    }
  }
  return faces;
}

QString listedFaceFor(const QString& storedName, const QStringList& faces) {
  const QString drawn = drawnFamily(storedName);
  return faces.contains(drawn) ? drawn : QString();
}

QFont displayFontOf(const ChooserFont& font, int dpiY) {
  // 720 is 72 points per inch times 10 for the tenths: 10.5 points at 96 dpi give 105 * 96 / 720 =
  // 14 pixels.
  const int pixels = std::max(1, mulDiv(font.tenths, dpiY, 720));
  return resolveFont(logFontOf(font.face, pixels, font.weight, font.italic));
}

// The constructor computes a row from weight and slant and onStyleSelected turns it back, so the
// order here cannot change without both.
const QStringList& FontChooserDialog::styleNames() {
  // The row is 2 for bold plus 1 for italic.
  static const QStringList names{QStringLiteral(u"標準"), QStringLiteral(u"斜体"),
                                 QStringLiteral(u"太字"), QStringLiteral(u"太字 斜体")};
  return names;
}

const QList<int>& FontChooserDialog::commonSizes() {
  static const QList<int> sizes{8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
  return sizes;
}

// A dpiY of zero or less becomes 96; otherwise displayFontOf would shrink the sample to one pixel.
FontChooserDialog::FontChooserDialog(const ChooserFont& initial, int dpiY, QWidget* parent)
    : QDialog(parent), chosen_(initial), dpiY_(dpiY > 0 ? dpiY : 96) {
  setWindowTitle(QStringLiteral(u"フォント"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  // Set before the sample's height and width are derived from fontMetrics() below.
  if (parent) setFont(parent->font());

  auto* grid = new QGridLayout;
  // Row 0 holds the caption, row 1 an optional edit field and row 2 the list, so the three lists
  // line up. The caption's shortcut key leads to the list, for the sizes too.
  auto addColumn = [&](int column, const QString& label, QWidget* top, QListWidget* list) {
    auto* caption = new QLabel(label, this);
    caption->setBuddy(list);
    grid->addWidget(caption, 0, column);
    if (top) grid->addWidget(top, 1, column);
    grid->addWidget(list, 2, column);
  };

  faceList_ = listBox(this, QStringLiteral("faces"));
  faceList_->addItems(chooserFaces());
  styleList_ = listBox(this, QStringLiteral("styles"));
  styleList_->addItems(styleNames());
  sizeField_ = new QLineEdit(this);
  sizeField_->setObjectName(QStringLiteral("size"));
  sizeList_ = listBox(this, QStringLiteral("sizes"));
  for (int size : commonSizes()) sizeList_->addItem(QString::number(size));

  addColumn(0, QStringLiteral(u"フォント名(&F):"), nullptr, faceList_);
  addColumn(1, QStringLiteral(u"スタイル(&Y):"), nullptr, styleList_);
  addColumn(2, QStringLiteral(u"サイズ(&S):"), sizeField_, sizeList_);
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(1, 2);
  grid->setColumnStretch(2, 1);

  auto* sampleBox = new QGroupBox(QStringLiteral(u"サンプル"), this);
  sample_ = new QLabel(QStringLiteral(u"AaBbあぁアァ亜宇"), sampleBox);
  sample_->setAlignment(Qt::AlignCenter);
  sample_->setTextFormat(Qt::PlainText);
  // A fixed window onto the sample: a large size is cut off rather than resizing the chooser.
  sample_->setFixedHeight(fontMetrics().height() * 4);
  sample_->setMinimumWidth(fontMetrics().averageCharWidth() * 30);
  (new QVBoxLayout(sampleBox))->addWidget(sample_);

  auto* buttons = new QDialogButtonBox(Qt::Vertical, this);
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(QStringLiteral(u"キャンセル"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &FontChooserDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &FontChooserDialog::reject);

  auto* layout = new QGridLayout(this);
  layout->addLayout(grid, 0, 0);
  layout->addWidget(buttons, 0, 1, Qt::AlignTop);
  layout->addWidget(sampleBox, 1, 0);

  // The face handed in is found by the font it draws, whatever name it was stored under.
  const QString listed = listedFaceFor(chosen_.face, chooserFaces());
  const auto matches = faceList_->findItems(listed, Qt::MatchExactly);
  if (!listed.isEmpty() && !matches.isEmpty()) {
    // onFaceSelected ignores this row, so that the handed name is not replaced by the listed one.
    initialFaceRow_ = faceList_->row(matches.front());
    faceList_->setCurrentRow(initialFaceRow_);
  }
  // Weights from 600 count as bold: 600 upright is row 2, 700 italic is row 3.
  styleList_->setCurrentRow((chosen_.weight >= 600 ? 2 : 0) + (chosen_.italic ? 1 : 0));
  sizeField_->setText(sizeText(chosen_.tenths));
  // setText does not emit textEdited, so the matching size is marked by a direct call.
  onSizeEdited(sizeField_->text());

  // Connected only after the widgets are filled: onStyleSelected would otherwise turn a handed
  // weight of 600 into 700.
  connect(faceList_, &QListWidget::currentRowChanged, this, &FontChooserDialog::onFaceSelected);
  connect(styleList_, &QListWidget::currentRowChanged, this, &FontChooserDialog::onStyleSelected);
  connect(sizeList_, &QListWidget::currentRowChanged, this, &FontChooserDialog::onSizeSelected);
  // textEdited, not textChanged, so that the setText in onSizeSelected does not come back as
  // typing.
  connect(sizeField_, &QLineEdit::textEdited, this, &FontChooserDialog::onSizeEdited);
  updateSample();
  faceList_->setFocus(Qt::OtherFocusReason);
}

void FontChooserDialog::onFaceSelected() {
  const int row = faceList_->currentRow();
  if (row < 0 || row == initialFaceRow_) return;
  chosen_.face = faceList_->item(row)->text();
  // Once another face was chosen, coming back to the first one stores its listed name.
  initialFaceRow_ = -1;
  updateSample();
}

void FontChooserDialog::onStyleSelected() {
  const int row = styleList_->currentRow();
  if (row < 0) return;
  // Row 3 gives 700 and italic, row 1 gives 400 and italic. A handed 600 is given up here even
  // when only the slant changes.
  chosen_.weight = row >= 2 ? 700 : 400;
  chosen_.italic = row % 2 == 1;
  updateSample();
}

void FontChooserDialog::onSizeSelected() {
  const QListWidgetItem* item = sizeList_->currentItem();
  if (!item) return;
  sizeField_->setText(item->text());
  chosen_.tenths = item->text().toInt() * 10;
  updateSample();
}

void FontChooserDialog::onSizeEdited(const QString& text) {
  int tenths = 0;
  // Half-typed text, such as the "1" of "12", leaves the last valid size in chosen_ and in the
  // sample.
  if (!parseTenths(text, &tenths)) return;
  chosen_.tenths = tenths;
  const auto matches = sizeList_->findItems(sizeText(tenths), Qt::MatchExactly);
  // Without the blocker, moving the list's row would run onSizeSelected, which rewrites the field
  // during typing: a full-width １２ could turn into 12.
  const QSignalBlocker quiet(sizeList_);
  if (matches.isEmpty()) {
    // The current row is reset along with the selection: if 12 stayed current after 13 was typed,
    // clicking 12 would emit no currentRowChanged.
    sizeList_->clearSelection();
    sizeList_->setCurrentRow(-1);
  } else {
    sizeList_->setCurrentItem(matches.front());
  }
  updateSample();
}

void FontChooserDialog::updateSample() { sample_->setFont(displayFontOf(chosen_, dpiY_)); }

void FontChooserDialog::accept() {
  int tenths = 0;
  // The field may hold text that onSizeEdited refused while chosen_ still has an earlier size;
  // reading it again keeps OK from confirming a size the field does not show.
  if (!parseTenths(sizeField_->text(), &tenths)) {
    showMessage(this, QStringLiteral(u"サイズは %1 から %2 までの数値を入力してください。")
                          .arg(kChooserMinPoints)
                          .arg(kChooserMaxPoints));
    sizeField_->setFocus(Qt::OtherFocusReason);
    sizeField_->selectAll();
    return;
  }
  chosen_.tenths = tenths;
  QDialog::accept();
}

}  // namespace tolvani
