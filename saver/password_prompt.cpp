/*
 * Asks for the password over the saver and reports how the check ended. SecretField gathers the
 * typed characters in a SecretBuffer and paints dots for them; PasswordPrompt builds the dialog
 * around it and passes the buffer to the check callback. run holds the modal loop, which accept
 * and reject end, and the flags checking_ and finished_ let only the first of them count. An idle
 * timer, restarted by input, ends the prompt through reject.
 */
#include "saver/password_prompt.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include "platform/x11/focus.h"
#include "platform/x11/stay_on_top.h"

namespace tolvani {

SecretField::SecretField(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // An input method would hold the text in its own buffers.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SecretField::clear() {
  secret_.clear();
  update();
}

bool SecretField::typeCharacter(char32_t c) {
  // The same bounds as in keyPressEvent: control characters and DEL stay out of the secret.
  if (!isEnabled() || c < 0x20 || c == 0x7F) return false;
  // A character that the buffer refuses emits no edited, so it does not restart the idle timer
  // either.
  if (!secret_.append(c)) return false;
  update();
  emit edited();
  return true;
}

QSize SecretField::sizeHint() const {
  const QFontMetrics fm = fontMetrics();
  // Room for 24 letters x plus the 4 pixels that paintEvent keeps free at the left and right.
  return {fm.horizontalAdvance(QLatin1Char('x')) * 24 + 8, fm.height() + 8};
}

void SecretField::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    // Ignored so that they travel up to the dialog, where Return and Enter press the default
    // button and Escape rejects.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      event->ignore();
      return;
    case Qt::Key_Backspace:
      secret_.removeLast();
      update();
      emit edited();
      return;
    default:
      break;
  }
  const QString text = event->text();
  bool changed = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text[i].unicode();
    // A character beyond the 16-bit range arrives as two units: D83D DE00 becomes the single code
    // point U+1F600, and the extra step of i skips the second half.
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    }
    if (c < 0x20 || c == 0x7F) continue;
    // append stands on the left of the ||, so it still runs for each character once changed is
    // true.
    changed = secret_.append(c) || changed;
  }
  if (changed) {
    update();
    emit edited();
  } else {
    // Keys that added nothing, such as Shift alone, are left to the dialog.
    event->ignore();
  }
}

void SecretField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOptionFrame frame;
  frame.initFrom(this);
  frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
  frame.midLineWidth = 0;
  frame.state |= QStyle::State_Sunken;
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &p, this);
  const QChar dot(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &frame, this));
  const QRect inner = rect().adjusted(4, 2, -4, -2);
  // One dot fewer than would fit, which leaves room for the caret: an inner width of 100 with dots
  // 8 wide gives 100 / 8 - 1 = 11. Longer input shows no further dots. The inner qMax prevents a
  // division by zero, the outer one a negative count.
  const int fit = qMax(0, inner.width() / qMax(1, fontMetrics().horizontalAdvance(dot)) - 1);
  const QString dots(qMin(qsizetype(secret_.characters()), qsizetype(fit)), dot);
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, dots);
  if (hasFocus() && isEnabled()) {
    const int x = inner.left() + fontMetrics().horizontalAdvance(dots) + 1;
    p.drawLine(x, inner.top() + 2, x, inner.bottom() - 2);
  }
}

PasswordPrompt::PasswordPrompt(QWidget* owner, Check check, std::chrono::milliseconds idleTimeout,
                               Host host)
    // Frameless and past the window manager like the saver, or a manager would put it
    // beneath the saver or give it controls.
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::X11BypassWindowManagerHint),
      check_(std::move(check)),
      host_(host) {
  setWindowTitle(QStringLiteral(u"パスワードの確認"));
  setCursor(Qt::ArrowCursor);
  setModal(true);

  auto* frame = new QFrame(this);
  frame->setFrameShape(QFrame::WinPanel);
  frame->setFrameShadow(QFrame::Raised);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);

  // A frameless window shows no caption of its own, so the title is repeated as a label.
  auto* title = new QLabel(windowTitle(), frame);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  auto* text = new QLabel(QStringLiteral(u"スクリーン セーバーはロックされています。\n"
                                         u"終了するにはパスワードを入力してください。"),
                          frame);
  auto* label = new QLabel(QStringLiteral(u"パスワード(&P):"), frame);
  field_ = new SecretField(frame);
  label->setBuddy(field_);
  status_ = new QLabel(QStringLiteral(u"確認しています..."), frame);
  status_->setVisible(false);
  buttons_ = new QDialogButtonBox(frame);
  QPushButton* ok = buttons_->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  buttons_->addButton(QStringLiteral(u"キャンセル"), QDialogButtonBox::RejectRole);
  // Makes Return in the field, which ignores that key, act as OK.
  ok->setDefault(true);
  connect(buttons_, &QDialogButtonBox::accepted, this, &PasswordPrompt::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &PasswordPrompt::reject);

  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(field_, 1);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->addWidget(title);
  layout->addWidget(text);
  layout->addSpacing(8);
  layout->addLayout(row);
  layout->addWidget(status_);
  layout->addWidget(buttons_);
  field_->setFocus();

  idle_.setSingleShot(true);
  idle_.setInterval(idleTimeout);
  connect(&idle_, &QTimer::timeout, this, &PasswordPrompt::reject);
  // Catches edits made through typeCharacter, which involve no key event for eventFilter to see.
  connect(field_, &SecretField::edited, &idle_, qOverload<>(&QTimer::start));

  // Only with Host::Owner does the prompt keep itself on top and, in paintEvent, take the X11
  // focus.
  if (host_ == Host::Owner) new X11StayOnTop(this, X11StayOnTop::Over::EveryOtherWindow);
}

// Covers text entered outside run, which clears the field itself when its loop ends.
PasswordPrompt::~PasswordPrompt() { field_->clear(); }

Verification PasswordPrompt::run() {
  // Stands as the answer if the loop ends without a check.
  result_ = Verification::Rejected;
  finished_ = false;
  // Any key or click in the prompt counts as input, not only what changes the field.
  qApp->installEventFilter(this);
  idle_.start();
  exec();
  qApp->removeEventFilter(this);
  idle_.stop();
  field_->clear();
  return result_;
}

void PasswordPrompt::accept() {
  // Once ended (by Cancel or the idle time, say), a late OK must not run a check.
  if (checking_ || finished_) return;
  // Set before check_ is called: should events be handled during the check, a second OK, Escape or
  // Cancel returns at once and cannot change the result.
  checking_ = true;
  idle_.stop();
  field_->setEnabled(false);
  buttons_->setEnabled(false);
  status_->setVisible(true);
  // Without a check function the outcome is Failed. Callers learn it from result_, since the
  // dialog code set below is Rejected for both a failed check and a wrong password.
  result_ = check_ ? check_(field_->secret()) : Verification::Failed;
  field_->clear();
  checking_ = false;
  finished_ = true;
  // Each run allows one attempt; a wrong password closes the dialog too.
  QDialog::done(result_ == Verification::Accepted ? QDialog::Accepted : QDialog::Rejected);
}

// Cancel, Escape and the idle timer all end here. A check that has begun is not interrupted.
void PasswordPrompt::reject() {
  if (checking_ || finished_) return;
  field_->clear();
  result_ = Verification::Rejected;
  finished_ = true;
  QDialog::reject();
}

void PasswordPrompt::paintEvent(QPaintEvent* event) {
  if (!focusTaken_) {
    // The first paint means the window is viewable, so X accepts the focus for it; the
    // saver's grabs then let the keys through to the field.
    focusTaken_ = true;
    if (host_ == Host::Owner) {
      takeX11Focus(this);
      activateWindow();
    }
    field_->setFocus();
  }
  QDialog::paintEvent(event);
}

// Installed on the application, so it sees events for widgets outside the prompt as well; the
// ancestor test sorts those out. It only observes: returning false lets each event go on to its
// receiver.
bool PasswordPrompt::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
      if (auto* w = qobject_cast<QWidget*>(watched); w && (w == this || isAncestorOf(w))) {
        // accept stopped the timer for the check, and input meanwhile must not start it again.
        if (!checking_) idle_.start();
      }
      break;
    default:
      break;
  }
  return false;
}

Verification runPasswordPrompt(QWidget* owner,
                               const std::function<Verification(const SecretBuffer&)>& check,
                               std::chrono::milliseconds idleTimeout) {
  // Built for a single run and destroyed before the caller gets the result.
  PasswordPrompt prompt(owner, check, idleTimeout);
  return prompt.run();
}

}  // namespace tolvani
