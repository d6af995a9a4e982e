// Drives modal dialogs from a timer: each queued step runs once, on the next modal widget of
// its type; message boxes that no step asks for are recorded and closed with OK. A script that
// is still waiting after its deadline closes every modal widget and fails the test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <functional>

namespace tolvani::test {

struct RecordedMessage {
  QString title;
  QString text;
  QMessageBox::Icon icon;
};

class ModalScript {
 public:
  explicit ModalScript(int deadlineMs = 20000) : deadlineMs_(deadlineMs) {
    clock_.start();
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(10);
  }
  ~ModalScript() { EXPECT_TRUE(steps_.empty()) << steps_.size() << " modal step(s) never ran"; }

  template <class T>
  ModalScript& then(std::function<void(T*)> step) {
    steps_.push_back({[](QWidget* w) { return qobject_cast<T*>(w) != nullptr; },
                      [step](QWidget* w) { step(qobject_cast<T*>(w)); }});
    return *this;
  }

  const std::vector<RecordedMessage>& messages() const { return messages_; }
  QStringList messageTexts() const {
    QStringList texts;
    for (const auto& m : messages_) texts << m.text;
    return texts;
  }

 private:
  struct Step {
    std::function<bool(QWidget*)> matches;
    std::function<void(QWidget*)> run;
  };

  void poll() {
    QWidget* w = QApplication::activeModalWidget();
    if (clock_.elapsed() > deadlineMs_ && w) {
      ADD_FAILURE() << "modal widget still open at the deadline: " << w->metaObject()->className();
      steps_.clear();
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
      return;
    }
    if (!w || w->property("modalScriptSeen").toBool()) return;
    if (!steps_.empty() && steps_.front().matches(w)) {
      w->setProperty("modalScriptSeen", true);
      Step step = steps_.front();
      steps_.pop_front();
      // Run from a timer of its own: a step may open a nested modal loop, and this poll must
      // keep running inside it.
      QPointer<QWidget> target(w);
      QTimer::singleShot(0, [step, target] {
        if (target) step.run(target);
      });
      return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      box->setProperty("modalScriptSeen", true);
      messages_.push_back({box->windowTitle(), box->text(), box->icon()});
      if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
        ok->click();
      } else {
        box->reject();
      }
    }
  }

  int deadlineMs_;
  QElapsedTimer clock_;
  QTimer timer_;
  std::deque<Step> steps_;
  std::vector<RecordedMessage> messages_;
};

}  // namespace tolvani::test
