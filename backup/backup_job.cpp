#include "backup/backup_job.h"

#include "platform/core/app_messages.h"
#include "platform/ui/prompt_service.h"

const char* const kWriteProtectMessage =
    "SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。";
const char* const kDiskFullMessage = "保存先の空き容量が不足しています。";
const char* const kBackupCaption = "バックアップ";

int PollBackupCancel(const BackupJobInput& input) {
    const int poll = PollCancelMessage();
    if (poll != kPollContinue) {
        return poll;
    }
    return input.copyCancel != nullptr && input.copyCancel->load() ? kPollCancelled : kPollContinue;
}

void ShowBackupMessage(const BackupJobInput& input, const CString& text, const char* utf8Caption) {
    CPromptService::Get().Ask(text, CString::FromUtf8(utf8Caption), MB_OK, input.ownerWindow);
}

void ShowBackupMessage(const BackupJobInput& input, const char* utf8Text, const char* utf8Caption) {
    ShowBackupMessage(input, CString::FromUtf8(utf8Text), utf8Caption);
}
