// Pictures that the saver keeps for as long as it runs and reads all over on every tick.
#pragma once

#include <QImage>
#include <QSize>

namespace tolvani {

// A picture of Format_RGB32 in memory that the kernel may map in pages of 2 MiB (where
// transparent huge pages are offered on request): each tick reads rows far apart, each on a
// page of its own, and with 4 KiB pages every one of them costs a walk of the page tables,
// cold after the sleep between ticks. Ordinary memory where that is not to be had.
QImage largeImage(QSize size);

}  // namespace tolvani
