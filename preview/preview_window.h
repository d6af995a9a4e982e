// The preview: a child window over the whole client area of a host's preview pane, showing
// the still picture. The run ends when the host destroys the pane.
#pragma once

#include <QWidget>
#include <memory>

#include "saver/show_presenter.h"

namespace tolvani {

class PreviewWindow : public QWidget {
  Q_OBJECT

 public:
  PreviewWindow();

  // Creates the window as a child of the X11 window host; false when host names no window.
  bool create(unsigned long host);

 signals:
  void hostDestroyed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  QPaintEngine* paintEngine() const override;

 private:
  // On X11 the picture goes to the window past Qt's backing store.
  ShowPresenter* presenter_ = nullptr;
};

}  // namespace tolvani
