#include "ui/browser_launch.h"

#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace tolvani {

QProcess* openInBrowser(const QUrl& url, QObject* context, std::function<void()> failed) {
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) {
    if (!QDesktopServices::openUrl(url)) failed();
    return nullptr;
  }
  // Qt starts xdg-open detached and never learns that it found no browser; we wait for its
  // status instead, without blocking the dialog. The process has no parent: closing the
  // dialog must not kill a browser start still under way.
  auto* process = new QProcess;
  process->setProgram(opener);
  process->setArguments({url.toString(QUrl::FullyEncoded)});
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->setStandardInputFile(QProcess::nullDevice());
  const QPointer<QObject> guard(context);
  auto report = [guard, failed = std::move(failed)] {
    if (guard) failed();
  };
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [process, report](QProcess::ProcessError error) {
                     if (error != QProcess::FailedToStart) return;  // finished() follows
                     report();
                     process->deleteLater();
                   });
  QObject::connect(process, &QProcess::finished, process,
                   [process, report](int status, QProcess::ExitStatus how) {
                     if (how != QProcess::NormalExit || status != 0) report();
                     process->deleteLater();
                   });
  process->start();
  return process;
}

}  // namespace tolvani
