/*
 * Runs the show in a window that belongs to another program. start checks that window, gives the
 * presenter a writer for it and connects a watcher, then begin opens the show at the window's
 * size. After that the presenter does the work: ticks, new sizes and exposures all go through it,
 * and the window's end is passed on as the hostDestroyed signal.
 */
#include "saver/hosted_show.h"

#include <ctime>
#include <utility>

#include "platform/x11/host_window.h"
#include "platform/x11/image_writer.h"

namespace tolvani {

HostedShow::HostedShow(const SettingsStore& store, const SayingTables& tables, int dpi,
                       ShowPresenter::Present present)
    : HostedShow(store, readSaverSettings(store), tables, dpi, std::move(present)) {}

// Takes settings that were read once, so the timer period and the show rest on the same values.
// random_ is declared before show_, which is constructed with it.
HostedShow::HostedShow(const SettingsStore& store, const Settings& saverSettings,
                       const SayingTables& tables, int dpi, ShowPresenter::Present present)
    : store_(store),
      timerPeriod_(timerPeriodFor(saverSettings.speed)),
      random_(std::uint32_t(std::time(nullptr))),
      show_(saverSettings, tables, random_),
      presenter_(new ShowPresenter(
          &show_, nullptr, [dpi] { return dpi; }, {std::move(present), {}}, this)) {}

HostedShow::~HostedShow() = default;

bool HostedShow::start(unsigned long window) {
  const auto info = x11WindowInfo(window);
  // Refused before a writer or watcher exists, so a false return changes nothing.
  if (!info || (info->depth != 24 && info->depth != 32) || info->rect.isEmpty()) return false;
  presenter_->setWriter(std::make_unique<X11ImageWriter>(window));
  auto* watcher = new X11HostWatcher(window, true, this);
  connect(watcher, &X11HostWatcher::hostDestroyed, this, &HostedShow::hostDestroyed);
  connect(watcher, &X11HostWatcher::resized, this, [this](QSize size) {
    // Resizing blackens the picture, so a report of the present size must not get through.
    if (size != presenter_->picture().size()) resizeTo(size);
  });
  connect(watcher, &X11HostWatcher::exposed, presenter_, &ShowPresenter::exposed);
  begin(info->rect.size());
  return true;
}

void HostedShow::begin(QSize size) {
  presenter_->begin(store_, size, timerPeriod_);
  presenter_->exposed();
}

void HostedShow::resizeTo(QSize size) {
  // A new size starts a black picture of that size; the show goes on in it.
  presenter_->resize(size);
  presenter_->exposed();
}

void HostedShow::tick() { presenter_->tick(); }

}  // namespace tolvani
