// Starting the user's web browser on an address, with failure reported however it comes.
#pragma once

#include <QUrl>
#include <functional>

class QObject;
class QProcess;

namespace tolvani {

// Hands url to xdg-open, or without it to Qt's own way of opening addresses. failed runs
// (once, while context lives) when no browser can be started: no opener, an opener that
// cannot run, or xdg-open ending with a non-zero status or a signal. Returns the xdg-open
// process while it runs (it deletes itself when done), null otherwise.
QProcess* openInBrowser(const QUrl& url, QObject* context, std::function<void()> failed);

}  // namespace tolvani
