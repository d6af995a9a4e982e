// Dialog templates 100 (version box), 130 (settings) and 136 (sayings editor), with their
// control identifiers. Positions and sizes are dialog units of the template's font; ui/
// turns them into pixels. Controls are listed in template order, which is the tab order.
#pragma once

#include <span>

namespace tolvani::res {

// The application's title (string 57344), the caption of the program's message boxes.
inline constexpr char16_t kAppTitle[] = u"ScreenSaver";

inline constexpr int kAboutDialogId = 100;
inline constexpr int kSettingsDialogId = 130;
inline constexpr int kEditorDialogId = 136;
inline constexpr int kAppIconId = 131;

// Control identifiers. Labels and the icon have none.
inline constexpr int kNoId = -1;
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

inline constexpr int kCountField = 1004;
inline constexpr int kSpeedSlider = 1006;
inline constexpr int kCountSpin = 1007;
inline constexpr int kFontButton = 1008;
inline constexpr int kEditSayingsButton = 1009;
inline constexpr int kSeriousCheck = 1010;
inline constexpr int kOriginalCheck = 1011;
inline constexpr int kReliefCheck = 1012;
inline constexpr int kEffectList = 1020;
inline constexpr int kAboutCommand = 57664;
inline constexpr int kHomePageButton = 57665;

inline constexpr int kPersonField = 1011;
inline constexpr int kSayingField = 1013;
inline constexpr int kEntryNumberField = 1012;
inline constexpr int kAddButton = 1014;
inline constexpr int kDeleteButton = 1015;
inline constexpr int kBrowseButton = 1021;
inline constexpr int kPathField = 1022;

enum class ControlKind {
  PushButton,
  DefaultPushButton,  // the first one is the dialog's default; later ones only look heavier
  Edit,               // single line, border, scrolls horizontally
  UpDown,             // attaches to the edit field before it, at its right edge
  Slider,             // horizontal, tick marks above
  Label,              // static text, no mnemonic processing
  CheckBox,           // box only; a label beside it names it
  ComboBox,           // drop-down with an editable field; height is that of the dropped list
  Icon,               // text is unused; shows icon kAppIconId at its own size
};

struct ControlTemplate {
  int id;
  ControlKind kind;
  const char16_t* text;
  int x, y, cx, cy;
};

struct DialogTemplate {
  int id;
  const char16_t* caption;
  const char16_t* fontFace;
  int fontPoints;
  int cx, cy;  // client area
  std::span<const ControlTemplate> controls;
};

using K = ControlKind;

inline constexpr ControlTemplate kAboutControls[] = {
    {kNoId, K::Icon, u"", 13, 14, 20, 20},
    {kNoId, K::Label, u"トルヴァニスクリーンセーバー Version 2.36", 40, 10, 118, 8},
    {kNoId, K::Label, u"Copyright (C) 2026 トルヴァニ・セーバー開発チーム", 40, 25, 149, 8},
    {kIdOk, K::DefaultPushButton, u"OK", 202, 15, 50, 14},
};

inline constexpr ControlTemplate kSettingsControls[] = {
    {kIdOk, K::DefaultPushButton, u"OK", 162, 18, 50, 16},
    {kIdCancel, K::PushButton, u"ｷｬﾝｾﾙ", 162, 42, 50, 16},
    {kCountField, K::Edit, u"", 22, 64, 35, 12},
    {kCountSpin, K::UpDown, u"", 56, 63, 9, 14},
    {kSpeedSlider, K::Slider, u"", 31, 18, 86, 19},
    {kNoId, K::Label, u"スクリーンセーバーの速さ", 33, 8, 115, 10},
    {kNoId, K::Label, u"表示されるトルヴァニの数", 13, 50, 77, 8},
    {kNoId, K::Label, u"速", 18, 18, 12, 8},
    {kNoId, K::Label, u"遅", 121, 18, 16, 10},
    {kFontButton, K::DefaultPushButton, u"フォントの設定", 95, 49, 54, 18},
    {kSeriousCheck, K::CheckBox, u"", 14, 90, 9, 8},
    {kNoId, K::Label, u"シリアスモード", 26, 90, 64, 9},
    {kEditSayingsButton, K::DefaultPushButton, u"トルヴァニの作成", 95, 73, 54, 18},
    {kOriginalCheck, K::CheckBox, u"", 14, 109, 9, 8},
    {kNoId, K::Label, u"オリジナルモード", 26, 109, 64, 9},
    {kReliefCheck, K::CheckBox, u"", 14, 128, 9, 8},
    {kNoId, K::Label, u"浮き出る文字", 26, 128, 43, 8},
    {kAboutCommand, K::PushButton, u"ﾊﾞｰｼﾞｮﾝ情報", 162, 94, 50, 16},
    {kEffectList, K::ComboBox, u"", 96, 120, 54, 75},
    {kNoId, K::Label, u"文字の消え方", 98, 108, 56, 8},
    {kHomePageButton, K::PushButton, u"作者のページ", 162, 118, 50, 16},
};

inline constexpr ControlTemplate kEditorControls[] = {
    {kEntryNumberField, K::Edit, u"", 30, 13, 20, 15},
    {kSayingField, K::Edit, u"", 17, 55, 136, 15},
    {kPersonField, K::Edit, u"", 17, 92, 90, 15},
    {kAddButton, K::PushButton, u"追加", 164, 61, 44, 17},
    {kDeleteButton, K::PushButton, u"削除", 164, 88, 44, 17},
    {kIdOk, K::DefaultPushButton, u"OK", 158, 14, 50, 14},
    {kNoId, K::Label, u"人名", 22, 79, 79, 12},
    {kNoId, K::Label, u"トルヴァニ", 21, 41, 78, 11},
    {kNoId, K::Label, u"No.", 19, 17, 10, 8},
    {kPathField, K::Edit, u"", 17, 144, 137, 15},
    {kBrowseButton, K::PushButton, u"参照", 165, 143, 43, 15},
    {kNoId, K::Label, u"トルヴァニファイルの場所", 22, 131, 79, 9},
};

inline constexpr DialogTemplate kAboutTemplate = {
    kAboutDialogId,
    u"『トルヴァニ』スクリーンセーバーのバージョン情報",
    u"ＭＳ Ｐゴシック",
    10,
    259,
    50,
    kAboutControls};

inline constexpr DialogTemplate kSettingsTemplate = {
    kSettingsDialogId, u"『トルヴァニ』スクリーンセーバーの設定", u"ＭＳ Ｐゴシック", 10, 223, 150,
    kSettingsControls};

inline constexpr DialogTemplate kEditorTemplate = {
    kEditorDialogId, u"あなたの好きな言葉を入力してください", u"ＭＳ Ｐゴシック", 9, 215, 171,
    kEditorControls};

}  // namespace tolvani::res
