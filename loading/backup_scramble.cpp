#include "loading/backup_scramble.h"

#include <cstdint>
#include <cstring>

void ScrambleBackupBytes(std::span<BYTE> bytes, BYTE selector) {
    XorBackupBytes(bytes, BackupScrambleKey(selector));
}

void XorBackupBytes(std::span<BYTE> bytes, BYTE key) {
    if (key == 0) {
        return;
    }
    // Eight bytes at a time (the key in every byte of a word): a backup scrambles every byte it
    // writes, so this runs at memory speed rather than a byte a step.
    const std::uint64_t wide = 0x0101010101010101ull * key;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + i, 8);
        word ^= wide;
        std::memcpy(bytes.data() + i, &word, 8);
    }
    for (; i < bytes.size(); ++i) {
        bytes[i] ^= key;
    }
}
