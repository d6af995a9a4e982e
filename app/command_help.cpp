#include "app/command_help.h"

#include <cstdio>

#include "app/daemon_options.h"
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
  std::string text =
      "使い方: tolvani [スイッチ]\n"
      "  tolvani, tolvani /s     スクリーンセーバーを全画面で表示します。キー、マウスの\n"
      "                          ボタンか動きで終わります (ロックのときはパスワードの後)。\n"
      "  tolvani /c              設定のダイアログを開きます。\n"
      "  tolvani /p ID           X11 のウィンドウ ID (10 進数) の中にプレビューを描きます。\n"
      "                          そのウィンドウが無くなると終わります。\n"
      "  tolvani /a              何もしません (パスワードは passwd で変えてください)。\n"
      "  tolvani -root [-window-id ID] [オプション]\n"
      "                          スクリーンセーバーのデーモンのウィンドウに描きます。ID は\n"
      "                          10 進数か 0x で始まる 16 進数。無ければ XSCREENSAVER_WINDOW、\n"
      "                          それも無ければルートウィンドウ。SIGTERM かウィンドウが無く\n"
      "                          なると終わります。\n"
      "  tolvani --idle [SECONDS] セッションが SECONDS 秒 (無ければデスクトップの待ち時間、\n"
      "                          それも無ければ 600 秒) 使われないと /s を始め、終わるとまた\n"
      "                          待ちます。\n"
      "  tolvani --render FILE.png [--ticks N] [--size WxH] [--dpi D] [--seed S]\n"
      "                          ウィンドウなしでショーを動かし、N tick 後の画面を PNG に書き\n"
      "                          ます (既定: 200 tick、1280x720、96 dpi、種は時刻)。\n"
      "  tolvani --help, -h      この説明を表示します。\n"
      "  tolvani --version       バージョンを表示します。\n"
      "\n"
      "スイッチは / か - の後の最初の小文字で決まります (/screen は /s、/S は何もしません)。\n"
      "\n"
      "-root のオプション (保存された設定の代わりにこの実行だけで使い、設定は書きません):\n";
  const char* numberLabels[] = {"速さ (タイマーの間隔、小さいほど速い)", "表示されるトルヴァニの数",
                                "文字の大きさ (ポイント)"};
  int i = 0;
  for (const NumberOption& n : kNumberOptions) {
    char line[256];
    std::snprintf(line, sizeof line, "  -%-22s %s: %d から %d (既定 %d)\n",
                  (std::string(n.name) + " N").c_str(), numberLabels[i++], n.low, n.high,
                  n.fallback);
    text += line;
  }
  text += "  -transition T           文字の消え方: 0 から 8 の数か次の名前 (既定 0)\n";
  for (int t = 0; t <= 8; ++t) {
    text += t % 3 == 0 ? "                          " : " ";
    text += kTransitionNames[t];
    text += t == 8 ? "\n" : t % 3 == 2 ? ",\n" : ",";
  }
  const char* switchLabels[] = {"シリアスモード", "オリジナルモード", "浮き出る文字"};
  i = 0;
  for (const SwitchOption& s : kSwitchOptions) {
    char line[256];
    std::snprintf(line, sizeof line, "  -%-22s %sを入れる / 切る\n",
                  (std::string(s.name) + ", -no-" + s.name).c_str(), switchLabels[i++]);
    text += line;
  }
  text +=
      "\n"
      "終了ステータス:\n"
      "  0  利用者が終えたとき、SIGTERM、ウィンドウが無くなったとき、認識されないスイッチ\n"
      "  1  ディスプレイかウィンドウが得られないとき、絵を書き込めないとき\n"
      "  2  引数が正しくないとき\n"
      "  3  ロックを求められてロックできなかったとき\n";
  return text;
}

std::string versionText() {
  return std::string("トルヴァニスクリーンセーバー Version " TOLVANI_SHOWN_VERSION
                     " (" TOLVANI_DOTTED_VERSION ")\n") +
         kVersionRecord;
}

}  // namespace tolvani
