/*
 * Builds the usage and version texts. The usage grows from top to bottom in one string: fixed
 * text, a line for each daemon option, then the exit statuses. Option names, number ranges,
 * defaults and wipe names come from the setting table, whose rows parseDaemonOptions also checks
 * its arguments against, so these parts of the help follow the parser when the table changes. The
 * wording around them is fixed in two languages and has to be edited in both.
 */
#include "app/command_help.h"

#include <cstdio>

#include "app/daemon_options.h"
#include "platform/text/message_language.h"
#include "res/version.h"

namespace tolvani {
namespace {

// The version information as one record in a section of its own, readable from the file
// without running it: readelf -p .tolvani.version tolvani
[[gnu::used, gnu::section(".tolvani.version")]] const char kVersionRecord[] =
    "FileVersion=" TOLVANI_FILE_VERSION
    "\n"
    "ProductVersion=" TOLVANI_PRODUCT_VERSION
    "\n"
    "InternalName=" TOLVANI_INTERNAL_NAME
    "\n"
    "OriginalFilename=tolvani\n"
    "Language=ja\n";

}  // namespace

std::string usageText() {
  // Asked once and kept, so that every piece appended below is in the same language.
  const bool ja = japaneseMessages();
  // Both texts end with the heading of the -root options, so the option lines must come straight
  // after.
  std::string text =
      ja ? "使い方: tolvani [スイッチ]\n"
           "  tolvani, tolvani /s     スクリーンセーバーを全画面で表示します。キー、マウスの\n"
           "                          ボタンか動きで終わります (ロックのときはパスワードの後)。\n"
           "  tolvani /c              設定のダイアログを開きます。\n"
           "  tolvani /p ID           X11 のウィンドウ ID (10 進数) の中にプレビューを描きます。\n"
           "                          そのウィンドウが無くなると終わります。\n"
           "  tolvani /a              何もしません (パスワードは passwd で変えてください)。\n"
           "  tolvani -root [-window-id ID] [オプション]\n"
           "                          スクリーンセーバーのデーモンのウィンドウに描きます。ID は\n"
           "                          10 進数か 0x で始まる 16 進数。無ければ "
           "XSCREENSAVER_WINDOW、\n"
           "                          それも無ければルートウィンドウ。SIGTERM かウィンドウが無く\n"
           "                          なると終わります。\n"
           "  tolvani --idle [SECONDS] セッションが SECONDS 秒 (無ければデスクトップの待ち時間、\n"
           "                          それも無ければ 600 秒) 使われないと /s を始め、終わるとまた\n"
           "                          待ちます。\n"
           "  tolvani --render FILE.png [--ticks N] [--size WxH] [--dpi D] [--seed S]\n"
           "                          ウィンドウなしでショーを動かし、N tick 後の画面を PNG "
           "に書き\n"
           "                          ます (既定: 200 tick、1280x720、96 dpi、種は時刻)。\n"
           "  tolvani --help, -h      この説明を表示します。\n"
           "  tolvani --version       バージョンを表示します。\n"
           "\n"
           "スイッチは / か - の後の最初の小文字で決まります (/screen は /s、/S は何もしません)。\n"
           "\n"
           "-root のオプション (保存された設定の代わりにこの実行だけで使い、設定は書きません):\n"
         : "Usage: tolvani [SWITCH]\n"
           "  tolvani, tolvani /s     The screen saver, full screen. A key, a mouse button or a\n"
           "                          movement of the mouse ends it (after the password when\n"
           "                          it locks).\n"
           "  tolvani /c              The settings dialog.\n"
           "  tolvani /p ID           The preview, drawn inside the X11 window ID (decimal);\n"
           "                          ends when that window goes.\n"
           "  tolvani /a              Nothing (change your password with passwd).\n"
           "  tolvani -root [-window-id ID] [OPTIONS]\n"
           "                          The show in a screen-saver daemon's window: ID in\n"
           "                          decimal or 0x hex, else XSCREENSAVER_WINDOW, else the\n"
           "                          root window. Ends on SIGTERM or when the window goes.\n"
           "  tolvani --idle [SECONDS] Starts /s when the session has been idle for SECONDS\n"
           "                          (else the desktop's own wait, else 600), and watches\n"
           "                          again when it ends.\n"
           "  tolvani --render FILE.png [--ticks N] [--size WxH] [--dpi D] [--seed S]\n"
           "                          The show without a window, written as a PNG after N\n"
           "                          ticks (default 200 ticks, 1280x720, 96 dpi, seed from\n"
           "                          the time).\n"
           "  tolvani --help, -h      This text.\n"
           "  tolvani --version       The version.\n"
           "\n"
           "A switch is its first lower-case letter after / or - (/screen is /s, /S does\n"
           "nothing).\n"
           "\n"
           "Options of -root (in place of the stored settings, for this run only; nothing is\n"
           "written):\n";
  // Only the descriptions live here; the option's name and numbers come from the table row that
  // the key finds.
  struct Label {
    const char* key;
    const char* ja;
    const char* en;
  };
  for (const Label& l :
       {Label{"speed", "速さ (タイマーの間隔、小さいほど速い)",
              "speed (the timer period, small is fast)"},
        Label{"number", "表示されるトルヴァニの数", "sayings per screen"},
        Label{"fontsize", "文字の大きさ (ポイント)", "size of the letters (points)"}}) {
    // The default shown, from the Dialog column, is the one -panel puts in for an option left out.
    const SettingEntry& n = settingEntry(l.key);
    // A line too long for this is cut, not written past the end, but the cut takes its newline
    // too. Japanese text needs three bytes a character in UTF-8 and fills the buffer sooner than
    // it looks.
    char line[256];
    // Both formats take the same arguments in the same order, so a translation must not reorder
    // the values. Two spaces and a dash, the name padded to 22 and a space make 3 + 22 + 1 = 26
    // columns, the indent of the fixed text.
    std::snprintf(
        line, sizeof line,
        ja ? "  -%-22s %s: %d から %d (既定 %d)\n" : "  -%-22s %s: %d to %d (default %d)\n",
        (std::string(n.optionName) + " N").c_str(), ja ? l.ja : l.en, n.low, n.high,
        n.numberDefaults[int(Reader::Dialog)]);
    text += line;
  }
  const SettingEntry& transition = settingEntry("emode");
  // The range and the default are written out here, unlike the names below: a change to them in
  // the table needs a change to both texts.
  text += ja ? "  -transition T           文字の消え方: 0 から 8 の数か次の名前 (既定 0)\n"
             : "  -transition T           how the screen is wiped: 0 to 8 or a name (default 0)\n";
  // Three names to a line: remainder 0 starts one with the indent, remainder 2 ends it. The last
  // name is tested for first, so that no comma follows it. With 0 to 8 the lines hold 0-2, 3-5 and
  // 6-8.
  for (int t = transition.low; t <= transition.high; ++t) {
    text += t % 3 == 0 ? "                          " : " ";
    text += transition.choices[t];
    text += t == transition.high ? "\n" : t % 3 == 2 ? ",\n" : ",";
  }
  for (const Label& l :
       {Label{"serious", "シリアスモード", "serious mode"},
        Label{"original", "オリジナルモード", "original mode (only your own sayings)"},
        Label{"relief", "浮き出る文字", "embossed letters"}}) {
    const std::string name = settingEntry(l.key).optionName;
    // The format supplies the first dash. A seven-letter name gives 7 + 6 + 7 = 20 characters;
    // past 22 nothing is cut, but the description moves right.
    const std::string names = name + ", -no-" + name;
    char line[256];
    if (ja) {
      std::snprintf(line, sizeof line, "  -%-22s %sを入れる / 切る\n", names.c_str(), l.ja);
    } else {
      std::snprintf(line, sizeof line, "  -%-22s %s on / off\n", names.c_str(), l.en);
    }
    text += line;
  }
  text +=
      ja ? "  -panel                  書かれていないオプションには保存された設定でなく既定の値を\n"
           "                          使います (XScreenSaver の設定パネルが付けます)\n"
         : "  -panel                  options left out take their defaults, not the stored\n"
           "                          settings (XScreenSaver's settings panel adds it)\n";
  // These numbers are tied to no constant, so a changed exit status has to be changed here by
  // hand.
  text +=
      ja ? "\n"
           "終了ステータス:\n"
           "  0  利用者が終えたとき、SIGTERM、ウィンドウが無くなったとき、認識されないスイッチ\n"
           "  1  ディスプレイかウィンドウが得られないとき、絵を書き込めないとき\n"
           "  2  引数が正しくないとき\n"
           "  3  ロックを求められてロックできなかったとき\n"
         : "\n"
           "Exit status:\n"
           "  0  ended by its user, by SIGTERM or by its window's end; an unknown switch\n"
           "  1  no display or no window could be had, or the picture could not be written\n"
           "  2  bad arguments\n"
           "  3  asked to lock, and could not\n";
  return text;
}

// The first line is Japanese whatever the message language. The record brings its own final
// newline.
std::string versionText() {
  return std::string("トルヴァニスクリーンセーバー Version " TOLVANI_SHOWN_VERSION
                     " (" TOLVANI_DOTTED_VERSION ")\n") +
         kVersionRecord;
}

}  // namespace tolvani
