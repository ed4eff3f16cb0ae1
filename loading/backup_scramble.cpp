#include "loading/backup_scramble.h"

void ScrambleBackupBytes(std::span<BYTE> bytes, BYTE selector) {
    const BYTE key = BackupScrambleKey(selector);
    if (key == 0) {
        return;
    }
    for (BYTE& byte : bytes) {
        byte ^= key;
    }
}
