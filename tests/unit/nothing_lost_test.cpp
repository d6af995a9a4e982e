// The editor's save never loses the sayings already on disk: a write that fails part-way, a
// process killed in the middle of one, or a folder it may not write leaves the old file whole.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <thread>

#include "sayings_file/user_sayings.h"
#include "support/file_access.h"

namespace tolvani {
namespace {

const QByteArray kOldFile = "keep\r\nme\r\n";

// A list larger than the file-size limit the failing saves run under: of all 200 entries (far
// larger), or of 30 (about 8 KiB, small enough for a file writer to hold it in its buffer).
UserSayingList largeList(int entries = kMaxUserSayings) {
  UserSayingList list;
  for (int i = 0; i < entries; ++i) {
    list.texts[std::size_t(i)] = std::string(250, char('a' + i % 26));
    list.persons[std::size_t(i)] = "p" + std::to_string(i);
  }
  return list;
}

class NothingLostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kOldFile);
  }
  QString file() const { return dir.filePath("tolvani.txt"); }
  QByteArray onDisk() const {
    QFile f(file());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
  }
  QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

  // Saves the list in a child process that may write at most 4 KiB to any file, as on a
  // full disk. With the signal for that left at its default, the kernel kills the child in
  // the middle of the write. In a read-only folder the child writes as a user, whom the
  // folder's permissions stop. Returns the child's wait status.
  int saveUnderSizeLimit(bool killedPartWay, const UserSayingList& list = largeList(),
                         bool readOnlyFolder = false) {
    const QByteArray folder = QFile::encodeName(dir.path());
    if (readOnlyFolder) chmod(folder.constData(), 0500);
    const pid_t pid = fork();
    if (pid == 0) {
      const WithoutFileAccessOverride asAUser;
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      rlimit size{};
      getrlimit(RLIMIT_FSIZE, &size);
      size.rlim_cur = 4096;
      setrlimit(RLIMIT_FSIZE, &size);
      std::signal(SIGXFSZ, killedPartWay ? SIG_DFL : SIG_IGN);
      QString error;
      const bool saved = saveEditorSayings(file(), list, &error);
      _exit(saved ? 0 : error.isEmpty() ? 2 : 1);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    chmod(folder.constData(), 0700);
    return status;
  }

  QTemporaryDir dir;
};

TEST_F(NothingLostTest, AWriteThatFailsPartWayReportsItAndLeavesTheOldFileAlone) {
  const struct {
    const char* name;
    int entries;
    bool readOnlyFolder;
  } cases[] = {
      {"large file", kMaxUserSayings, false},
      {"small file, whose write fails only when it is flushed", 30, false},
      {"small file written in place in a read-only folder", 30, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int status = saveUnderSizeLimit(false, largeList(c.entries), c.readOnlyFolder);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);  // failed, with a message
    EXPECT_EQ(onDisk(), kOldFile);
    EXPECT_EQ(entries(), QStringList{"tolvani.txt"});  // the partial copy is gone too
  }
}

TEST_F(NothingLostTest, AProcessKilledWhileSavingLeavesTheOldFileWhole) {
  const int status = saveUnderSizeLimit(true);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(onDisk(), kOldFile);
}

TEST_F(NothingLostTest, ASaveThatSucceedsReplacesTheFileWhole) {
  const UserSayingList list = largeList();
  QString error;
  ASSERT_TRUE(saveEditorSayings(file(), list, &error)) << error.toStdString();
  EXPECT_EQ(onDisk().toStdString(), writeUserSayings(list));
  EXPECT_EQ(entries(), QStringList{"tolvani.txt"});
}

// A folder the user may not write, with the file writable: the file itself takes the new
// list. Runs as root too, where permissions alone would not stop a write.
TEST_F(NothingLostTest, ASaveIntoAReadOnlyFolderWritesTheFileInPlace) {
  const QByteArray folder = QFile::encodeName(dir.path());
  struct stat before {};
  ASSERT_EQ(stat(QFile::encodeName(file()).constData(), &before), 0);
  ASSERT_EQ(chmod(folder.constData(), 0500), 0);
  UserSayingList list;
  list.texts[0] = "new";
  {
    WithoutFileAccessOverride permissionsApply;
    ASSERT_TRUE(permissionsApply.active());
    QString error;
    EXPECT_TRUE(saveEditorSayings(file(), list, &error)) << error.toStdString();
  }
  chmod(folder.constData(), 0700);
  EXPECT_EQ(onDisk().toStdString(), writeUserSayings(list));
  struct stat after {};
  ASSERT_EQ(stat(QFile::encodeName(file()).constData(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(entries(), QStringList{"tolvani.txt"});
}

// A sayings file kept elsewhere and linked into place (as dotfile managers do): the link stays
// and the file it points to takes the list.
TEST_F(NothingLostTest, ASaveThroughASymbolicLinkWritesTheFileItPointsTo) {
  const QString link = dir.filePath("link.txt");
  ASSERT_TRUE(QFile::link(file(), link));
  UserSayingList list;
  list.texts[0] = "new";
  QString error;
  ASSERT_TRUE(saveEditorSayings(link, list, &error)) << error.toStdString();
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(onDisk().toStdString(), writeUserSayings(list));
  EXPECT_EQ(entries(), (QStringList{"link.txt", "tolvani.txt"}));
}

// Two editors saving the same file at once, in a folder the user may write (the new file is
// renamed over the old) and in one he may not (written in place): they follow one another,
// the one that finds the file changed saves nothing and says so, and the file holds exactly
// the other's list.
TEST_F(NothingLostTest, TwoSavesAtOnceGiveOneWholeListAndOneRefusal) {
  const QByteArray folder = QFile::encodeName(dir.path());
  for (bool readOnlyFolder : {false, true}) {
    SCOPED_TRACE(readOnlyFolder ? "read-only folder" : "writable folder");
    for (int round = 0; round < 60; ++round) {
      {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(kOldFile);
      }
      if (readOnlyFolder) chmod(folder.constData(), 0500);
      const UserSayingList lists[2] = {largeList(90), largeList(3)};
      bool saved[2] = {};
      QString errors[2];
      LoadedSayingsFile loaded[2];
      UserSayingList ignored;
      for (auto& l : loaded) ASSERT_EQ(loadEditorSayings(file(), ignored, l), 1);
      std::thread writers[2];
      for (int k = 0; k < 2; ++k) {
        writers[k] = std::thread([&, k] {
          const WithoutFileAccessOverride asAUser;
          saved[k] = saveEditorSayings(file(), lists[k], &errors[k], &loaded[k], true);
        });
      }
      for (auto& w : writers) w.join();
      chmod(folder.constData(), 0700);
      ASSERT_NE(saved[0], saved[1])
          << round << ": " << errors[0].toStdString() << " / " << errors[1].toStdString();
      const int winner = saved[0] ? 0 : 1;
      EXPECT_TRUE(errors[1 - winner].contains(QStringLiteral(u"ほかのプログラムに変更された")))
          << errors[1 - winner].toStdString();
      ASSERT_EQ(onDisk().toStdString(), writeSayingsFile(lists[winner], loaded[winner].format));
      EXPECT_EQ(entries(), QStringList{"tolvani.txt"});
    }
  }
}

}  // namespace
}  // namespace tolvani
