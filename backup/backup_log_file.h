// The "log" and "config" folders of a folder-layout backup. CBackupLogWriter turns one log of a
// raw-layout card (a run of 256-byte records in the card's log area, two to a sector, over the
// area's end when it wrapped) into the GPS sentence file of the file-layout recorders: "$QLDRL3"
// from the log's first record, then per record "$QLDRL" (with a position fix also "$GPGGA",
// "$GPGSV" and "$GPRMC"), and one "$QLDRL2" per item of an item record. WriteBackupSetIni and
// WriteBackupSetIniAndSdid write "set.ini" from the card's format block and, for cards with further
// cameras, "sdid.ini" with the card identifier.
#pragma once

#include "backup/backup_files.h"
#include "cardformat/format_block.h"
#include "cardformat/format_sub_block.h"
#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <functional>

class CPlayData;
#include <span>
#include <string>
#include <vector>

// The sectors of a log: from the sector of its first record to the sector of its last, and the
// last record's number, which tells which half of the last sector ends the log.
struct BackupLogRun {
    DWORD firstSector = 0;
    DWORD lastSector = 0;
    DWORD lastNumber = 0;
};

// Reads count sectors of the card from a card sector into out (count x 512 bytes); false when
// they cannot be read whole.
using LogSectorReader = std::function<bool(DWORD sector, DWORD count, std::span<BYTE> out)>;

class CBackupLogWriter {
public:
    // Most sectors one log may take: a log never holds more than its area.
    static constexpr DWORD kMaxLogSectors = 1u << 21;

    // root: the job folder, whose "log" folder exists.
    CBackupLogWriter(CBackupRunFiles& files, std::string root, BackupWriteFault fault = {});

    // Writes the log whose sectors lie in the log area from areaFirst to areaLast. 1 written; 0
    // failed, the reason in GetFailure() (a run that lies outside the area, sectors that cannot be
    // read, a file that cannot be written); 2 or 4 stopped by the job's cancel or abort. A file
    // that is not complete is removed. The set number grows with every file begun.
    BYTE WriteBackupLogFile(const BackupLogRun& log, DWORD areaFirst, DWORD areaLast,
                            const LogSectorReader& read);

    // The number of the next log file (16 bits; the one after 65535 is numbered 0).
    WORD GetSetNumber() const { return m_setNumber; }
    const CString& GetFailure() const { return m_failure; }
    bool IsDiskFull() const { return m_diskFull; }

private:
    BYTE Fail(const CString& message, bool diskFull = false);

    CBackupRunFiles& m_files;
    const std::string m_root;
    const BackupWriteFault m_fault;
    WORD m_setNumber = 1;
    CString m_failure;
    bool m_diskFull = false;
};

// The tree of a folder-layout backup in the run's job folder, or in the folder under it (a
// card's own tree, CardFolderName): "ch1" and "audio", each with "normal" and "event", "log" and
// "config". Ok, or the failure with the folder it concerns.
SysError MakeFolderLayout(CBackupRunFiles& files, std::string& failedFolder, const std::string& under = {});

// "config/set.ini" of the format block in its single-camera form; "config/set.ini" with the further
// cameras' settings and "config/sdid.ini" ("sdid=" and the card identifier, UTF-8 with a byte-order
// mark, no line end). Each written as every file of the run is (CBackupOutputFile). Ok, or the
// failure with the path it concerns.
// Both into the "config" of the job folder, or of the folder under it.
SysError WriteBackupSetIni(const CFormatBlock& block, CBackupRunFiles& files, std::string& failedPath,
                           const BackupWriteFault& fault = {}, const std::string& under = {});
SysError WriteBackupSetIniAndSdid(const CFormatBlock& block, std::span<const CFormatSubBlock> subBlocks,
                                  BYTE channels, CBackupRunFiles& files, std::string& failedPath,
                                  const BackupWriteFault& fault = {}, const std::string& under = {});
// The settings files of a loaded raw-layout source: with further cameras "set.ini" and
// "sdid.ini", else "set.ini" alone.
SysError WriteBackupSettings(const CPlayData& data, CBackupRunFiles& files, std::string& failedPath,
                             const BackupWriteFault& fault = {});
