// The texts that the first card-based family's settings dialog shows in its message boxes (UTF-8).
#pragma once

#include "platform/ui/prompt_service.h"
#include "views/utf8_text.h"

namespace cfg_dlg_texts {

using ::J;

inline constexpr const char* kTitle = "記録設定";
inline constexpr const char* kUnsupportedModel =
    "設定が非対応の機種です。\nCorvaneが最新のバージョンかどうか確認してください。";
inline constexpr const char* kWriteProtected =
    "SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。";
// A side file the card's file system has no room for, as every other save says a full destination.
inline constexpr const char* kDiskFull = "保存先の空き容量が不足しています。";
inline constexpr const char* kWriteFailed =
    "SDカードへの書き込みに失敗しました。\nライトプロテクトスイッチ等を確認してください。";
// A save that wrote one copy of the settings but not the other: the card keeps a whole copy (the
// old settings or the new ones) and opens with it, and saving again writes both.
inline constexpr const char* kCopiesPartlyWritten =
    "SDカードの設定を最後まで書き込めませんでした。\nもう一度保存してください。\n"
    "ライトプロテクトスイッチ等を確認してください。";
inline constexpr const char* kNoCard = "SDカードが挿入されていません。";
inline constexpr const char* kNoRights = "SDカードを開く権限がありません。";
inline constexpr const char* kUnsavedChanges =
    "設定が変更されています。SDカードへ保存せずに終了してよろしいですか？";
inline constexpr const char* kNotSet = "未設定";
// A block that the card's management area or its areas have no room for: nothing is written.
inline constexpr const char* kAreasDoNotFit =
    "SDカードの管理領域がこの記録設定に合っていません。\nSDカードをフォーマットしてください。";
// Follows the name of a model picked in the model list but not changed to.
inline constexpr const char* kChangeModelFirst =
    "用に記録設定を変更する場合は\n「機種変更を実行」ボタンを押して機種を変更してください。";

} // namespace cfg_dlg_texts
