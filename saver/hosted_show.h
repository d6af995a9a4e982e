// The show inside a window that a screen-saver daemon hands over (or the root window). The
// daemon holds the grabs and decides when the saver ends, so nothing here reacts to input:
// the show runs at the window's size, follows it when it changes, and ends only when the
// window goes away or the process is told to stop.
#pragma once

#include <QImage>
#include <QObject>
#include <functional>
#include <vector>

#include "platform/crt_random.h"
#include "platform/screen_copy.h"
#include "saver/saver_show.h"
#include "saver/show_presenter.h"

namespace tolvani {

class HostedShow : public QObject {
  Q_OBJECT

 public:
  // present, when given, takes the place of the window for what the show presents (tests
  // count what every tick presents; a tick presents only the pixels that it changed).
  HostedShow(const SettingsStore& store, const SayingTables& tables, int dpi,
             ShowPresenter::Present present = {});
  ~HostedShow() override;

  // Starts drawing into the window; false when it does not exist or has an unusable depth.
  bool start(unsigned long window);
  // Starts the show on a black picture of the given size; start does it at the window's size.
  void begin(QSize size);
  // One tick of the show, and the presentation of what it changed.
  void tick();

  const SaverShow& saverShow() const { return show_; }
  const ScreenCopy& screenCopy() const { return presenter_->screenCopy(); }

 signals:
  void hostDestroyed();

 private:
  HostedShow(const SettingsStore& store, const Settings& saverSettings, const SayingTables& tables,
             int dpi, ShowPresenter::Present present);
  void resizeTo(QSize size);

  const SettingsStore& store_;
  int timerPeriod_;
  CrtRandom random_;
  SaverShow show_;
  ShowPresenter* presenter_;
};

}  // namespace tolvani
