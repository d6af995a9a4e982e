/*
 * Drives the sayings editor through its own fields and buttons, alone and from the settings
 * dialog, and checks what it shows, what its list holds and which bytes reach the disk. A typical
 * case writes a file of numbered pairs, opens an editor on it, types and clicks, then reads the
 * file back. Steps for modal dialogs are queued on the fixture's ModalScript before the click that
 * opens them; message boxes without a step are recorded and closed. The plain fixture supplies a
 * temporary folder and the field readers, and two derived ones add a stored path in the
 * configuration. Entries count from 0 to 199, so a number equal to the count of loaded pairs
 * points just behind them.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <csignal>

#include "platform/text/cp932.h"
#include "res/dialog_templates.h"
#include "settings/settings.h"
#include "support/file_access.h"
#include "ui/dialog_builder.h"
#include "ui/modal_script.h"
#include "ui/sayings_editor_dialog.h"
#include "ui/settings_dialog.h"
#include "ui/ui_test_support.h"

namespace tolvani {
namespace {

using test::ModalScript;

// Unlike setText, this takes the way of a real key press, so the field can refuse the text. It
// lands at the cursor or replaces the selection.
void typeText(QLineEdit* field, const QString& text) {
  // Japanese cannot go through keyClicks; one key event carrying the text types it.
  QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, text, Qt::NoModifier);
}

void retype(QLineEdit* field, const QString& text) {
  field->selectAll();
  typeText(field, text);
}

// Replaces the number field's text key by key, as a user typing over a selection.
void typeNumber(QLineEdit* field, const QString& digits) {
  field->setFocus();
  // With the old number selected, the first digit replaces it and the field is never empty, which
  // would bring up a message. The editor sees every stage: "12" passes through 1.
  field->selectAll();
  QTest::keyClicks(field, digits);
}

class SayingsEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    path = dir.filePath("sayings.txt");
  }

  // Opens an editor on path without running it modally.
  std::unique_ptr<SayingsEditorDialog> open(const QString& p) {
    auto editor = std::make_unique<SayingsEditorDialog>(p);
    // Shown, not executed, so the call returns at once; whatever the editor puts off to the event
    // loop happens only when the test waits for it.
    editor->show();
    return editor;
  }
  std::unique_ptr<SayingsEditorDialog> open() { return open(path); }

  // This and the helpers below are static, so a step written as a lambda can call them without
  // capturing the fixture.
  static QLineEdit* field(const QWidget* d, int id) { return control<QLineEdit>(d, id); }
  static QString number(const QWidget* d) { return field(d, res::kEntryNumberField)->text(); }
  static QString saying(const QWidget* d) { return field(d, res::kSayingField)->text(); }
  static QString person(const QWidget* d) { return field(d, res::kPersonField)->text(); }
  static void click(QWidget* d, int id) { control<QPushButton>(d, id)->click(); }

  QTemporaryDir dir;
  QString path;
  ModalScript script;
};

TEST_F(SayingsEditorTest, OpensBehindTheLoadedPairsWithEmptyFields) {
  test::writeBytes(path, test::numberedPairs(3));
  auto d = open();
  // Three pairs fill entries 0 to 2, so the editor opens on 3, the first free one.
  EXPECT_EQ(number(d.get()), "3");
  EXPECT_EQ(saying(d.get()), "");
  EXPECT_EQ(person(d.get()), "");
  EXPECT_EQ(field(d.get(), res::kPathField)->text(), path);
  EXPECT_EQ(d->userSayings().texts[2], "S2");
}

TEST_F(SayingsEditorTest, OpeningCreatesAMissingFileEmpty) {
  auto d = open();
  EXPECT_EQ(number(d.get()), "0");
  EXPECT_EQ(test::readBytes(path), "");
}

TEST_F(SayingsEditorTest, AFolderAsTheFileIsReportedOnceTheEditorIsShown) {
  auto d = open(dir.path());
  // The message does not come from within open(); it needs the event loop, hence the wait.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !script.messages().empty(); }, 5000));
  ASSERT_EQ(script.messages().size(), 1u);
  EXPECT_TRUE(script.messages()[0].text.contains(QStringLiteral(u"フォルダ")));
  EXPECT_EQ(number(d.get()), "0");
}

TEST_F(SayingsEditorTest, AddStoresWhereTheNumberPointsAndShowsTheNextEntry) {
  struct Case {
    const char* name;
    QString goTo;  // empty: stay on the opening entry
    int stored;
    QString nextNumber, nextSaying, nextPerson;
  };
  // The first case stays on 3, stores there and moves on to the empty entry 4. The second goes
  // back to 1, replaces S1 and P1, and moves on to 2, which still shows its loaded S2 and P2.
  const Case cases[] = {
      {"behind the loaded pairs", "", 3, "4", "", ""},
      {"inside, overwriting", "1", 1, "2", "S2", "P2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeBytes(path, test::numberedPairs(3));
    auto d = open();
    if (!c.goTo.isEmpty()) typeNumber(field(d.get(), res::kEntryNumberField), c.goTo);
    retype(field(d.get(), res::kSayingField), QStringLiteral(u"七転び八起き"));
    retype(field(d.get(), res::kPersonField), QStringLiteral(u"ことわざ"));
    click(d.get(), res::kAddButton);
    // The list holds CP932 bytes, whereas the fields hold Unicode, so the expected text is
    // converted.
    EXPECT_EQ(d->userSayings().texts[c.stored], unicodeToCp932(QStringLiteral(u"七転び八起き")));
    EXPECT_EQ(d->userSayings().persons[c.stored], unicodeToCp932(QStringLiteral(u"ことわざ")));
    EXPECT_EQ(number(d.get()), c.nextNumber);
    EXPECT_EQ(saying(d.get()), c.nextSaying);
    EXPECT_EQ(person(d.get()), c.nextPerson);
  }
  EXPECT_TRUE(script.messages().empty());
}

TEST_F(SayingsEditorTest, DeletedEntryIsGoneAfterSavingAndReopening) {
  test::writeBytes(path, test::numberedPairs(3));
  {
    auto d = open();
    typeNumber(field(d.get(), res::kEntryNumberField), "1");
    EXPECT_EQ(saying(d.get()), "S1");
    click(d.get(), res::kDeleteButton);
    // Deleting empties the entry in place: the number stays at 1 and S2 does not move up yet.
    EXPECT_EQ(number(d.get()), "1");
    EXPECT_EQ(saying(d.get()), "");
    EXPECT_EQ(person(d.get()), "");
    click(d.get(), res::kIdOk);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // OK only closes the editor with Accepted; the file is written by this separate call, which
    // the settings dialog otherwise brings about.
    ASSERT_TRUE(d->saveList());
  }
  // The emptied entry is skipped in the file, so the three entries become two pairs and S2 is
  // entry 1 on the next opening.
  EXPECT_EQ(test::readBytes(path), "S0\r\nP0\r\nS2\r\nP2\r\n");
  auto again = open();
  EXPECT_EQ(number(again.get()), "2");
  EXPECT_EQ(again->userSayings().texts[1], "S2");
}

TEST_F(SayingsEditorTest, TypingANumberShowsThatEntryAndDropsUnstoredText) {
  test::writeBytes(path, test::numberedPairs(15));
  auto d = open();
  // Fifteen pairs put the editor on entry 15, and this text is typed there without being added.
  typeText(field(d.get(), res::kSayingField), QStringLiteral(u"書きかけ"));
  typeNumber(field(d.get(), res::kEntryNumberField), "12");
  EXPECT_EQ(number(d.get()), "12");
  EXPECT_EQ(saying(d.get()), "S12");
  EXPECT_EQ(person(d.get()), "P12");
  // Entry 15 is still empty: moving to another number discards what was typed and does not store
  // it quietly.
  EXPECT_EQ(d->userSayings().texts[15], "");
  EXPECT_TRUE(script.messages().empty());
}

TEST_F(SayingsEditorTest, NumberOutsideTheListIsRefusedAndChangesNothing) {
  test::writeBytes(path, test::numberedPairs(30));
  auto d = open();
  QLineEdit* numberField = field(d.get(), res::kEntryNumberField);
  typeNumber(numberField, "25");
  const UserSayingList before = d->userSayings();
  // The key lands behind the 25 and makes 250, beyond the last entry. The message can be checked
  // straight after, since its box is opened and closed while the key is handled.
  QTest::keyClick(numberField, Qt::Key_0);
  EXPECT_EQ(script.messageTexts(), QStringList{"0 から 199 までの整数を入力してください。"});
  // The refused number stays in the field for the user to correct, but the editor's current entry
  // is still 25, and so is the saying shown.
  EXPECT_EQ(number(d.get()), "250");
  EXPECT_EQ(saying(d.get()), "S25");
  EXPECT_EQ(d->entryNumber(), 25);
  EXPECT_EQ(d->userSayings(), before);
  // Nor does the button reach the list with it.
  click(d.get(), res::kAddButton);
  // The field still holds 250, so Add complains a second time and stores nothing.
  EXPECT_EQ(script.messages().size(), 2u);
  EXPECT_EQ(d->userSayings(), before);
}

TEST_F(SayingsEditorTest, EmptiedNumberFieldGetsThePreviousNumberBack) {
  test::writeBytes(path, test::numberedPairs(3));
  auto d = open();
  QLineEdit* numberField = field(d.get(), res::kEntryNumberField);
  numberField->setFocus();
  // Puts the cursor behind the single digit without selecting it, so that one Backspace empties
  // the field.
  numberField->end(false);
  QTest::keyClick(numberField, Qt::Key_Backspace);
  EXPECT_EQ(script.messageTexts(), QStringList{"整数を入力してください。"});
  // Unlike a number out of range, which stays visible, an empty field is filled again with the
  // number of the current entry.
  EXPECT_EQ(numberField->text(), "3");
}

TEST_F(SayingsEditorTest, StoringAtTheLastEntrySaysTheListIsFull) {
  auto d = open();
  // All three stages, 1, 19 and 199, are valid numbers, so no message appears on the way.
  typeNumber(field(d.get(), res::kEntryNumberField), "199");
  typeText(field(d.get(), res::kSayingField), QStringLiteral(u"最後"));
  click(d.get(), res::kAddButton);
  ASSERT_EQ(script.messages().size(), 1u);
  EXPECT_EQ(script.messages()[0].text, QStringLiteral(u"登録の最大数です"));
  EXPECT_EQ(script.messages()[0].title, "ScreenSaver");
  EXPECT_EQ(script.messages()[0].icon, QMessageBox::NoIcon);
  // There is no entry 200 to move on to, so the number stays. The notice does not mean a refusal:
  // the saying was stored all the same.
  EXPECT_EQ(number(d.get()), "199");
  EXPECT_EQ(d->userSayings().texts[199], unicodeToCp932(QStringLiteral(u"最後")));
}

TEST_F(SayingsEditorTest, FullFileOpensAtTwoHundredAndNeedsAValidNumber) {
  test::writeBytes(path, test::numberedPairs(200));
  auto d = open();
  // Two hundred pairs fill entries 0 to 199, so the opening number lies one past the end and no
  // button can use it until another is typed.
  EXPECT_EQ(number(d.get()), "200");
  const UserSayingList before = d->userSayings();
  click(d.get(), res::kAddButton);
  click(d.get(), res::kDeleteButton);
  click(d.get(), res::kIdOk);
  // One message for each of the three clicks; OK is refused too, which is why the editor is still
  // visible below.
  EXPECT_EQ(script.messages().size(), 3u);
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(d->userSayings(), before);
}

TEST_F(SayingsEditorTest, TextLimitsAreCountedInCp932Bytes) {
  struct Case {
    int id;
    int limit;
  };
  for (const Case& c :
       {Case{res::kPersonField, 63}, Case{res::kSayingField, 250}, Case{res::kPathField, 255}}) {
    SCOPED_TRACE(c.id);
    auto d = open();
    QLineEdit* f = field(d.get(), c.id);
    f->setFocus();
    // For the limit 63 this sets 62 bytes. The two-byte character would make 64 and is refused
    // whole, "b" fills the field to 63, and "c" is refused again.
    f->setText(QString(c.limit - 1, u'a'));
    typeText(f, QStringLiteral(u"あ"));  // two bytes: one too many
    EXPECT_EQ(f->text().size(), c.limit - 1);
    typeText(f, "b");
    EXPECT_EQ(f->text().size(), c.limit);
    typeText(f, "c");
    EXPECT_EQ(f->text().size(), c.limit);
    // A longer text from the program is shown whole and can be shortened.
    f->setText(QString(c.limit + 10, u'a'));
    EXPECT_EQ(f->text().size(), c.limit + 10);
    // 73 characters become 72, still over the limit of 63. A check that looked at the new length
    // alone would refuse this and leave the user unable to shorten the text.
    QTest::keyClick(f, Qt::Key_Backspace);
    EXPECT_EQ(f->text().size(), c.limit + 9);
  }
}

TEST_F(SayingsEditorTest, SayingFieldRefusesTextThatTheFileCannotHold) {
  auto d = open();
  QLineEdit* f = field(d.get(), res::kSayingField);
  // This character has no CP932 form, so the typed text is refused and not replaced by a
  // substitute.
  typeText(f, QStringLiteral(u"😀"));
  EXPECT_EQ(f->text(), "");
}

TEST_F(SayingsEditorTest, OverlongLoadedSayingHoldsTheNumberUntilShortened) {
  // Entry 0 gets a saying of 300 bytes, 50 over the limit, and the S0 pair from numberedPairs
  // becomes entry 1.
  test::writeBytes(path, std::string(300, 'x') + "\r\nP0\r\n" + test::numberedPairs(1));
  auto d = open();
  typeNumber(field(d.get(), res::kEntryNumberField), "0");
  EXPECT_EQ(saying(d.get()).size(), 300);
  // Merely looking at the overlong saying is allowed; the complaint comes when the user tries to
  // leave it.
  EXPECT_TRUE(script.messages().empty());
  typeNumber(field(d.get(), res::kEntryNumberField), "1");
  ASSERT_EQ(script.messages().size(), 1u);
  EXPECT_EQ(script.messages()[0].text.left(3), "250");
  // The number goes back to 0, so it again matches the saying that is still shown.
  EXPECT_EQ(number(d.get()), "0");
}

TEST_F(SayingsEditorTest, BrowseWritesTheListEvenWhenCancelled) {
  test::writeBytes(path, test::numberedPairs(1));
  auto d = open();
  typeText(field(d.get(), res::kSayingField), "new");
  click(d.get(), res::kAddButton);
  // Queued before the Browse click, because the chooser has to be answered while that click is
  // still being handled.
  script.then<QFileDialog>([this](QFileDialog* chooser) {
    EXPECT_EQ(chooser->nameFilters(), QStringList{QStringLiteral(u"ﾃｷｽﾄ(*.TXT)")});
    EXPECT_EQ(chooser->fileMode(), QFileDialog::AnyFile);
    EXPECT_EQ(chooser->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(chooser->selectedFiles(), QStringList{path});
    chooser->reject();
  });
  click(d.get(), res::kBrowseButton);
  // The added entry is on disk although the chooser was cancelled. It has no person, which gives
  // the empty last line.
  EXPECT_EQ(test::readBytes(path), "S0\r\nP0\r\nnew\r\n\r\n");
  EXPECT_EQ(d->filePath(), path);
  EXPECT_EQ(number(d.get()), "2");
}

TEST_F(SayingsEditorTest, BrowseToANewNameCreatesItEmpty) {
  test::writeBytes(path, test::numberedPairs(4));
  auto d = open();
  const QString fresh = dir.filePath("fresh.txt");
  script.then<QFileDialog>([&](QFileDialog* chooser) {
    // Typed into the chooser's name field, then Open.
    auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(fresh);
    // QFileDialog makes accept protected, so it is called through the base class; being virtual,
    // it still runs the chooser's own version.
    static_cast<QDialog*>(chooser)->accept();
  });
  click(d.get(), res::kBrowseButton);
  EXPECT_TRUE(QFileInfo(fresh).isFile());
  EXPECT_EQ(test::readBytes(fresh), "");
  EXPECT_EQ(d->filePath(), fresh);
  // The new file replaces the list in the editor: the four loaded pairs are gone from it, and the
  // number starts again at 0.
  EXPECT_EQ(number(d.get()), "0");
  EXPECT_EQ(field(d.get(), res::kPathField)->text(), fresh);
  EXPECT_EQ(test::readBytes(path), test::numberedPairs(4));
}

TEST_F(SayingsEditorTest, ChooserListsTextFilesWhateverTheirCase) {
  for (const char* name : {"a.txt", "B.TXT", "c.Txt", "d.dat"}) {
    test::writeBytes(dir.filePath(name), "");
  }
  // One of the files just written is opened, because the default path would be created on opening
  // and show up as a further text file.
  path = dir.filePath("a.txt");
  auto d = open();
  QStringList listed;
  script.then<QFileDialog>([&](QFileDialog* chooser) {
    auto* view = chooser->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) >= 3; }, 5000));
    // The file system model fills in the background, so the rows are read only after the wait.
    // They are counted below the view's root index, as the model is a tree of folders.
    for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r) {
      listed << view->model()->index(r, 0, view->rootIndex()).data().toString();
    }
    chooser->reject();
  });
  click(d.get(), res::kBrowseButton);
  // The order in the chooser is not under test, only which names it lets through; d.dat must be
  // missing.
  listed.sort(Qt::CaseInsensitive);
  EXPECT_EQ(listed, (QStringList{"a.txt", "B.TXT", "c.Txt"}));
}

// A file that is there but cannot be read: the editor says so, and its empty list replaces
// the file only on the user's explicit yes.
TEST_F(SayingsEditorTest, AFileThatCouldNotBeReadIsReplacedOnlyOnYes) {
  test::writeBytes(path, test::numberedPairs(3));
  const QByteArray native = QFile::encodeName(path);
  ASSERT_EQ(chmod(native.constData(), 0), 0);
  // Declared outside the block so that the editor outlives it; only the opening has to run without
  // root's rights.
  std::unique_ptr<SayingsEditorDialog> d;
  {
    const WithoutFileAccessOverride asAUser;  // root reads any file
    ASSERT_TRUE(asAUser.active());
    d = open();
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !script.messages().empty(); }, 5000));
  EXPECT_TRUE(script.messages()[0].text.contains(QStringLiteral(u"読み込めません")));
  typeText(field(d.get(), res::kSayingField), "new");
  click(d.get(), res::kAddButton);

  // Queues the answer to one question, so it is called again before each click that should raise
  // one. Boxes answered this way are not recorded among the messages.
  auto answer = [this](QMessageBox::StandardButton button) {
    script.then<QMessageBox>([button](QMessageBox* box) {
      EXPECT_TRUE(box->text().contains(QStringLiteral(u"置き換えますか")));
      box->button(button)->click();
    });
  };
  // No, at "参照": nothing is written, the chooser comes all the same.
  answer(QMessageBox::No);
  // The script looks only at its front step, so this must follow the answer: the question comes
  // first, then the chooser.
  script.then<QFileDialog>([](QFileDialog* chooser) { chooser->reject(); });
  click(d.get(), res::kBrowseButton);
  // No, at OK: the editor stays open and saving refuses.
  answer(QMessageBox::No);
  click(d.get(), res::kIdOk);
  EXPECT_TRUE(d->isVisible());
  QString error;
  // After a No, even a direct save is refused, and its error names the file.
  EXPECT_FALSE(d->saveList(&error));
  EXPECT_TRUE(error.contains(path));
  // Gives the permissions back so that the file can be read for the comparison, also when the test
  // does not run as root.
  chmod(native.constData(), 0600);
  EXPECT_EQ(test::readBytes(path), test::numberedPairs(3));

  answer(QMessageBox::Yes);
  click(d.get(), res::kIdOk);
  EXPECT_EQ(d->result(), QDialog::Accepted);
  // The Yes given at OK also holds for this save, which asks nothing further.
  EXPECT_TRUE(d->saveList(&error)) << error.toStdString();
  EXPECT_EQ(test::readBytes(path), "new\r\n\r\n");
}

// The editor as the settings dialog runs it: its list is saved only after its OK.
class EditorFromSettingsTest : public SayingsEditorTest {
 protected:
  void SetUp() override {
    // Comes first, because it sets the path that the configuration below refers to.
    SayingsEditorTest::SetUp();
    test::clearConfig();
    auto s = test::rawConfig();
    s->setValue("ref", path);
    // Writes the value out now, before the settings dialog reads the configuration through a store
    // of its own.
    s->sync();
    test::writeBytes(path, test::numberedPairs(2));
  }
  void TearDown() override { test::clearConfig(); }

  // Opens the editor from the settings dialog, runs editorStep in it, then OK in settings.
  void run(std::function<void(SayingsEditorDialog*)> editorStep) {
    // Both steps are queued before the dialog runs. The click on the edit button leads into the
    // editor, where the second step runs, and the OK in settings follows once the editor has
    // closed. A step may queue more of its own, since the queue is empty by then.
    script.then<SettingsDialog>([this](SettingsDialog* d) {
      click(d, res::kEditSayingsButton);
      click(d, res::kIdOk);
    });
    script.then<SayingsEditorDialog>(std::move(editorStep));
    SettingsStore store;
    // True means that the settings dialog was accepted, whatever became of the editor.
    EXPECT_TRUE(runSettingsDialog(store, nullptr));
  }
  QString storedRef() { return test::rawConfig()->value("ref").toString(); }
};

TEST_F(EditorFromSettingsTest, EscapeAfterChangesWritesNothing) {
  run([](SayingsEditorDialog* d) {
    typeText(field(d, res::kSayingField), "changed");
    click(d, res::kAddButton);
    field(d, res::kPathField)->setText(d->filePath() + ".other");
    // Both the added entry and the changed path are pending here. Settings is still left with OK
    // afterwards, so the checks show that Escape alone is enough to drop them.
    QTest::keyClick(d, Qt::Key_Escape);
  });
  EXPECT_EQ(test::readBytes(path), test::numberedPairs(2));
  EXPECT_EQ(storedRef(), path);
  EXPECT_FALSE(QFileInfo::exists(path + ".other"));
}

TEST_F(EditorFromSettingsTest, TypedPathConfirmedWithOkReceivesTheList) {
  const QString other = dir.filePath("other.txt");
  run([&](SayingsEditorDialog* d) {
    typeText(field(d, res::kSayingField), "third");
    typeText(field(d, res::kPersonField), "someone");
    click(d, res::kAddButton);
    field(d, res::kPathField)->setText(other);
    click(d, res::kIdOk);
  });
  // The new file receives the whole list, loaded pairs included, with the CRLF line ends of the
  // file they came from.
  EXPECT_EQ(test::readBytes(other), test::numberedPairs(2) + "third\r\nsomeone\r\n");
  EXPECT_EQ(test::readBytes(path), test::numberedPairs(2));
  // The stored path moves to the new file, while the old file keeps its two pairs untouched.
  EXPECT_EQ(storedRef(), other);
}

TEST_F(EditorFromSettingsTest, FailedSaveIsReportedAndKeepsTheOldPath) {
  const QString folder = dir.filePath("folder");
  ASSERT_TRUE(QDir().mkpath(folder));
  run([&](SayingsEditorDialog* d) {
    click(d, res::kAddButton);
    // A folder cannot be written as a file, which makes the save fail after the editor has already
    // been accepted.
    field(d, res::kPathField)->setText(folder);
    click(d, res::kIdOk);
  });
  ASSERT_EQ(script.messages().size(), 1u);
  // The message names both the place that failed and the path that stays in force.
  EXPECT_TRUE(script.messages()[0].text.contains(folder));
  EXPECT_TRUE(script.messages()[0].text.contains(path));
  EXPECT_EQ(storedRef(), path);
}

// A file in UTF-8: the character CP932 lacks shows as the geta mark, and the file keeps its
// encoding, its line ends and that character through the editor.
TEST_F(EditorFromSettingsTest, AUtf8FileStaysUtf8AndKeepsWhatCp932Lacks) {
  const std::string original = "笑顔😀です\nだれか\n二つ目\n人\n";
  test::writeBytes(path, original);
  run([](SayingsEditorDialog* d) {
    typeNumber(field(d, res::kEntryNumberField), "0");
    // The emoji is shown as 〓 because the editor works in CP932.
    EXPECT_EQ(saying(d), QStringLiteral(u"笑顔〓です"));
    typeNumber(field(d, res::kEntryNumberField), "2");
    typeText(field(d, res::kSayingField), QStringLiteral(u"三つ目"));
    typeText(field(d, res::kPersonField), QStringLiteral(u"私"));
    click(d, res::kAddButton);
    click(d, res::kIdOk);
  });
  // The file must begin with its original bytes, so showing entry 0 with 〓 has not written that
  // mark back, and the new pair takes the plain LF of the others.
  EXPECT_EQ(test::readBytes(path), original + "三つ目\n私\n");
  EXPECT_TRUE(script.messages().empty());
}

// OK never loses what the editor did not show, and never saves over a change it did not see.
TEST_F(EditorFromSettingsTest, OkKeepsWhatTheEditorDidNotShowAndAsksBeforeReplacingAChange) {
  // An end mark followed by at least 300 bytes of further lines. The editor shows none of them as
  // entries, so losing them would go unnoticed without this test.
  std::string junk = "\x1A";
  for (int i = 0; junk.size() < 300; ++i) junk += "C" + std::to_string(i) + "\r\nD\r\n";
  const std::string other = "other\r\nprogram\r\n";
  struct Case {
    const char* name;
    std::string file;  // on disk when the editor opens
    QString opensAt;
    bool add;                            // stores "new" / "p" before OK
    bool changeOnDisk;                   // another program writes `other` before OK
    QMessageBox::StandardButton answer;  // to the question whether to replace that change
    std::string expected;
  };
  // With 205 pairs the list takes 200, and the last five must survive unseen. In the odd file
  // "half" is entry 1 without a person; an empty line completes it, so that "new" starts a pair of
  // its own. A new pair goes in front of the end mark, never behind it, where it would not be
  // read. In the last two cases No leaves the other program's text in place, and Yes replaces it
  // with the editor's whole list.
  const Case cases[] = {
      {"205 pairs", test::numberedPairs(205), "200", false, false, {}, test::numberedPairs(205)},
      {"odd line count", "S0\nP0\nhalf\n", "2", true, false, {}, "S0\nP0\nhalf\n\nnew\np\n"},
      {"an end mark", "A\r\nB\r\n" + junk, "1", false, false, {}, "A\r\nB\r\n" + junk},
      {"an end mark after a half line",
       "A\r\nB\r\nC" + junk,
       "2",
       true,
       false,
       {},
       "A\r\nB\r\nC\r\n\r\nnew\r\np\r\n" + junk},
      {"changed on disk, no", test::numberedPairs(2), "2", false, true, QMessageBox::No, other},
      {"changed on disk, yes", test::numberedPairs(2), "2", true, true, QMessageBox::Yes,
       test::numberedPairs(2) + "new\r\np\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeBytes(path, c.file);
    bool stayedOpen = false;
    run([&](SayingsEditorDialog* d) {
      EXPECT_EQ(number(d), c.opensAt);
      // A number the list can hold, for a full file.
      if (c.opensAt == "200") typeNumber(field(d, res::kEntryNumberField), "0");
      if (c.add) {
        typeText(field(d, res::kSayingField), "new");
        typeText(field(d, res::kPersonField), "p");
        click(d, res::kAddButton);
      }
      if (c.changeOnDisk) {
        // Written after the editor has loaded the file and before OK, so that the bytes on disk no
        // longer match what it read.
        test::writeBytes(path, other);
        script.then<QMessageBox>([&](QMessageBox* box) {
          EXPECT_TRUE(box->text().contains(QStringLiteral(u"ほかのプログラムに変更されています")))
              << box->text().toStdString();
          box->button(c.answer)->click();
        });
      }
      click(d, res::kIdOk);
      stayedOpen = d->isVisible();
      // An editor kept open by No has to be left by Escape, or the settings step waiting behind it
      // could not go on.
      if (stayedOpen) QTest::keyClick(d, Qt::Key_Escape);
    });
    // Cases without a question carry NoButton as their answer, which differs from No, so they
    // expect the editor to close.
    EXPECT_EQ(stayedOpen, c.answer == QMessageBox::No);
    EXPECT_EQ(test::readBytes(path), c.expected);
    // The expected question was taken by its own step and is not recorded; an entry here is a
    // message nobody asked for.
    EXPECT_TRUE(script.messages().empty()) << script.messageTexts().join('\n').toStdString();
  }
}

// The file changed between the editor's OK and the save: nothing is written, and the user is
// told why.
TEST_F(SayingsEditorTest, AChangeAfterOkIsNotSavedOver) {
  test::writeBytes(path, test::numberedPairs(2));
  auto d = open();
  // The editor is not asked through its OK here; saveList itself has to notice that the file
  // differs from the one loaded.
  test::writeBytes(path, "changed\r\nlater\r\n");
  QString error;
  EXPECT_FALSE(d->saveList(&error));
  EXPECT_TRUE(error.contains(QStringLiteral(u"ほかのプログラムに変更された")))
      << error.toStdString();
  EXPECT_EQ(test::readBytes(path), "changed\r\nlater\r\n");
}

// A file the editor makes is UTF-8 with LF, what Linux text editors show.
TEST_F(EditorFromSettingsTest, ANewFileIsUtf8WithLineFeeds) {
  const QString fresh = dir.filePath("fresh.txt");
  run([&](SayingsEditorDialog* d) {
    // Queued from inside the editor step, when the steps of run have already been taken, so it is
    // next in line for the Browse click.
    script.then<QFileDialog>([&](QFileDialog* chooser) {
      auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      name->setText(fresh);
      static_cast<QDialog*>(chooser)->accept();
    });
    click(d, res::kBrowseButton);
    typeText(field(d, res::kSayingField), QStringLiteral(u"七転び八起き"));
    typeText(field(d, res::kPersonField), QStringLiteral(u"ことわざ"));
    click(d, res::kAddButton);
    click(d, res::kIdOk);
  });
  // Contrast with the files loaded above, which keep their own line ends: here there was no
  // earlier text to follow.
  EXPECT_EQ(test::readBytes(fresh), "七転び八起き\nことわざ\n");
  EXPECT_EQ(storedRef(), fresh);
}

// A save that runs out of room, on a real full file system or over the file-size limit,
// through the editor as the user runs it: a small file (the kind a writer buffers), the old
// bytes kept, and the message shown.
class FailedSaveTest : public SayingsEditorTest {
 protected:
  void TearDown() override {
    // Runs after a skipped or failed test as well. The limit goes first, while the signal is still
    // ignored; in the reverse order a write in between could end the process.
    setrlimit(RLIMIT_FSIZE, &savedLimit);
    std::signal(SIGXFSZ, SIG_DFL);
    // Detaching works even if something in the folder is still in use. It comes before dir is
    // destroyed, which then removes a plain folder.
    if (mounted) umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    test::clearConfig();
  }

  // The old file, and the settings pointing at it.
  void prepare() {
    test::clearConfig();
    auto s = test::rawConfig();
    s->setValue("ref", path);
    s->sync();
    test::writeBytes(path, test::numberedPairs(20));
  }

  // Adds a saying and leaves both dialogs with OK; the list is then saved.
  void addAndSave() {
    script.then<SettingsDialog>([](SettingsDialog* d) {
      click(d, res::kEditSayingsButton);
      click(d, res::kIdOk);
    });
    script.then<SayingsEditorDialog>([](SayingsEditorDialog* d) {
      typeText(field(d, res::kSayingField), QStringLiteral(u"新しい言葉"));
      click(d, res::kAddButton);
      click(d, res::kIdOk);
    });
    SettingsStore store;
    // The settings dialog counts as accepted although the list could not be saved; the failure
    // shows only in the message.
    EXPECT_TRUE(runSettingsDialog(store, nullptr));
  }

  // The message names the real reason.
  void expectOldFileAndMessage(const QString& reason) {
    // A writer that shortened the old file before running out of room would fail here.
    EXPECT_EQ(test::readBytes(path), test::numberedPairs(20));
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_TRUE(script.messages()[0].text.contains(QStringLiteral(u"保存できませんでした")))
        << script.messages()[0].text.toStdString();
    EXPECT_TRUE(script.messages()[0].text.contains(reason))
        << script.messages()[0].text.toStdString();
    EXPECT_EQ(test::rawConfig()->value("ref").toString(), path);
  }

  // Starts at zero, so a test has to fill it with getrlimit before anything else; otherwise
  // TearDown would set a limit of zero bytes.
  rlimit savedLimit{};
  bool mounted = false;
};

TEST_F(FailedSaveTest, OnAFullFileSystemTheOldFileStays) {
  getrlimit(RLIMIT_FSIZE, &savedLimit);
  if (mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, "size=64k") != 0) {
    // Mounting needs rights that an ordinary run lacks, so the test is skipped there and does not
    // fail.
    GTEST_SKIP() << "cannot mount a small file system here (needs root)";
  }
  mounted = true;
  // Only after the mount, which would hide files already written to the folder, and before the
  // filler takes the room that the old file needs.
  prepare();
  // Whatever room is left is taken.
  QFile filler(dir.filePath("filler"));
  // Without a buffer, write returns what the system really accepted, and that is what ends the
  // loops below.
  ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
  const QByteArray block(4096, 'f');
  while (filler.write(block) > 0) {
  }
  // When less than a block is left, single bytes take up the rest, so that not even a small file
  // fits.
  while (filler.write(block.constData(), 1) > 0) {
  }
  filler.close();
  addAndSave();
  expectOldFileAndMessage(QStringLiteral(u"ディスクの空きが足りません"));
  // Hidden files are listed too, so a half-written temporary file left behind by the failed save
  // would be found.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{"filler", "sayings.txt"}));
}

TEST_F(FailedSaveTest, OverTheFileSizeLimitTheOldFileStays) {
  getrlimit(RLIMIT_FSIZE, &savedLimit);
  prepare();
  // The signal would end the process; ignored, the write itself fails.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = savedLimit;
  // The limit is the exact size of the old file, so the list with one more saying cannot fit. Only
  // the soft limit is lowered; the hard one stays, which lets an ordinary user raise it again.
  limit.rlim_cur = rlim_t(QFileInfo(path).size());
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  addAndSave();
  // The limit applies to all files the process writes, so it is lifted as soon as the save is
  // over.
  setrlimit(RLIMIT_FSIZE, &savedLimit);
  expectOldFileAndMessage(QStringLiteral(u"ファイルが大きすぎます"));
}

}  // namespace
}  // namespace tolvani
