/*
 * Turns the raw sectors of a log into a text file of sentences, and makes the folder tree and the
 * settings files set.ini and sdid.ini that go with it. WriteBackupLogFile reads a whole log into
 * memory through the caller's reader, finds where its records begin and end, builds the text, then
 * writes and commits it in one go. The writer carries a set number from log to log, while its
 * failure state starts afresh with each call. Log and settings files land in folders that
 * MakeFolderLayout makes.
 */
#include "backup/backup_log_file.h"

#include "backup/backup_job.h"
#include "cardformat/set_ini.h"
#include "loading/nmea_record.h"
#include "platform/core/app_messages.h"
#include "platform/core/paths.h"
#include "playback/play_data.h"
#include "records/log_records.h"

namespace {

constexpr std::size_t kSectorBytes = 512;
constexpr std::size_t kRecordBytes = CLogRecord::kSize;

// Reads a little-endian value: bytes 10 02 00 00 give 0x210. Each byte is widened before the
// shift, since a byte promoted to int could run into the sign bit at 24. The caller makes sure
// that four bytes exist at the position.
DWORD U32(std::span<const BYTE> bytes, std::size_t at) {
    return static_cast<DWORD>(bytes[at]) | static_cast<DWORD>(bytes[at + 1]) << 8 |
           static_cast<DWORD>(bytes[at + 2]) << 16 | static_cast<DWORD>(bytes[at + 3]) << 24;
}

} // namespace

CBackupLogWriter::CBackupLogWriter(CBackupRunFiles& files, std::string root, BackupWriteFault fault)
    : m_files(files), m_root(std::move(root)), m_fault(std::move(fault)) {}

// Stores the reason and answers the failure code, so that an error path is a single return
// statement.
BYTE CBackupLogWriter::Fail(const CString& message, bool diskFull) {
    m_failure = message;
    m_diskFull = diskFull;
    return kResultFailed;
}

// Sector ranges are inclusive at both ends. Answers kResultDone, kResultFailed with the failure
// text set, or the code of a cancel or abort, which leaves that text empty.
BYTE CBackupLogWriter::WriteBackupLogFile(const BackupLogRun& log, DWORD areaFirst, DWORD areaLast,
                                          const LogSectorReader& read) {
    m_failure = CString();
    m_diskFull = false;
    const DWORD f = log.firstSector;
    const DWORD l = log.lastSector;
    // The log's sectors in the order it was written: over the area's end when it wrapped.
    struct Piece {
        DWORD first;
        DWORD count;
    };
    std::vector<Piece> pieces;
    // Both ends must lie in the area, and an area whose first sector is past its last holds
    // nothing. A log that fails this gets no pieces and is refused below.
    const bool inArea =
        areaFirst <= areaLast && f >= areaFirst && f <= areaLast && l >= areaFirst && l <= areaLast;
    if (inArea && f <= l) {
        pieces.push_back({f, l - f + 1});
    } else if (inArea) {
        // A wrapped log ends at a lower sector than it starts. In an area of 100 to 199, a log
        // from 190 to 104 becomes 10 sectors from 190 and 5 from 100.
        pieces.push_back({f, areaLast - f + 1});
        pieces.push_back({areaFirst, l - areaFirst + 1});
    }
    std::uint64_t sectors = 0;
    for (const Piece& piece : pieces) {
        sectors += piece.count;
    }
    // Checked before the buffer is allocated, so a damaged range cannot ask for more memory than
    // kMaxLogSectors allows.
    if (pieces.empty() || sectors > kMaxLogSectors) {
        CString text;
        text.Format("%u - %u", f, l);
        return Fail(CString::FromUtf8("履歴記録の位置がログ領域の外にあるため、バックアップできません。\n") +
                    text);
    }
    std::vector<BYTE> buffer(static_cast<std::size_t>(sectors) * kSectorBytes);
    std::size_t at = 0;
    for (const Piece& piece : pieces) {
        const std::size_t bytes = std::size_t{piece.count} * kSectorBytes;
        // The pieces are read into adjoining parts of the buffer, so the code below sees one
        // unbroken row of records and need not know about the wrap.
        if (!read(piece.first, piece.count, std::span<BYTE>(buffer).subspan(at, bytes))) {
            CString text;
            text.Format("%u - %u", piece.first, piece.first + piece.count - 1);
            return Fail(CString::FromUtf8("履歴記録を読み込めませんでした。\n") + text);
        }
        at += bytes;
    }

    // The log begins with its first record, in the first or the second half of its first sector,
    // and ends with its last record; the halves beside them belong to other logs.
    const std::span<const BYTE> all(buffer);
    CLogRecord first;
    std::size_t begin = 0;
    first.Parse(all.first(kRecordBytes), static_cast<int>(f));
    // When the first half is not an E201 record, the log is taken to begin in the second half, and
    // first then holds that one. Its texts and time go into the file's heading and name.
    if (!first.IsE201Record()) {
        first.Parse(all.subspan(kRecordBytes, kRecordBytes), static_cast<int>(f));
        begin = 1;
    }
    // One past the last record, counted in halves of a sector from the start of the buffer.
    std::size_t end = buffer.size() / kRecordBytes;
    // This is the last record but one, the first half of the last sector. If it is a sample
    // carrying the log's last number, the half after it is dropped. With 3 sectors end goes from 6
    // to 5, so record 4 is the last one written. The test against begin keeps at least one record
    // in the log.
    const std::span<const BYTE> lastHalf = all.subspan(buffer.size() - 2 * kRecordBytes, kRecordBytes);
    if (U32(lastHalf, CLogRecord::kHeadTag) != 0 &&
        U32(lastHalf, CLogRecord::kTailTag) == log_tags::kSampleTail &&
        U32(lastHalf, CLogRecord::kSampleCounter) == log.lastNumber && end - 1 > begin) {
        --end;
    }

    CNmeaRecord sentences;
    sentences.SetQldrl3Texts(first);
    CString name;
    name.Format("%010u,", static_cast<unsigned>(m_setNumber));
    name += first.GetTime().Format("%Y.%m.%d,%H.%M.%S");
    const std::string path = JoinPath(JoinPath(m_root, "log"), name.ToUtf8() + ".log");
    // Advanced before the file is created, so a log that fails from here on still uses up its
    // number. One that fails earlier does not.
    ++m_setNumber;

    CBackupOutputFile file(m_files, m_fault);
    if (const SysError created = file.Create(path); !created.ok()) {
        return Fail(DescribeBackupFailure("ログファイルを作成できませんでした。", path, created),
                    created.status == SysStatus::DiskFull);
    }
    std::string text;
    std::string sentence;
    sentences.WriteQldrl3(sentence);
    text += sentence;
    CLogRecord record;
    for (std::size_t r = begin; r < end; ++r) {
        // A cancel or abort returns here without reaching Commit, and its code is passed on
        // unchanged.
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return static_cast<BYTE>(poll);
        }
        const std::span<const BYTE> bytes = all.subspan(r * kRecordBytes, kRecordBytes);
        record.Parse(bytes, static_cast<int>(f));
        // A known record always gives its QLDRL sentence. The GPS sentences follow only for a
        // valid fix, and GPGSV only when WriteGpgsv reports more than 0.
        if (record.IsKnownKind()) {
            sentences.SetGpsFields(record);
            sentences.WriteQldrl(sentence);
            text += sentence;
            if (record.IsGpsValid()) {
                sentences.WriteGpgga(sentence);
                text += sentence;
                if (sentences.WriteGpgsv(sentence) > 0) {
                    text += sentence;
                }
                sentences.WriteGprmc(sentence);
                text += sentence;
            }
        } else if (U32(bytes, CLogRecord::kHeadTag) == log_tags::kItemRecordHead &&
                   U32(bytes, CLogRecord::kTailTag) == log_tags::kItemRecordTail) {
            record.ParseItems(bytes);
            for (int item = 0; item < record.GetItemCount(); ++item) {
                sentences.SetQldrl2HexData(record.GetItemData(item));
                sentences.WriteQldrl2(sentence);
                text += sentence;
            }
        }
    }
    const auto* bytes = reinterpret_cast<const BYTE*>(text.data());
    SysError result = file.Write(std::span<const BYTE>(bytes, text.size()));
    // Commit is tried only after a complete write, and a failure of either is reported with the
    // same message.
    if (result.ok()) {
        result = file.Commit();
    }
    if (!result.ok()) {
        return Fail(DescribeBackupFailure("ログファイルに書き込めませんでした。", path, result),
                    result.status == SysStatus::DiskFull);
    }
    return kResultDone;
}

// MakeFolder takes paths relative to the job folder, while failedFolder receives the full path for
// a message. It stops at the first folder that fails, and folders made before that are not removed
// here.
SysError MakeFolderLayout(CBackupRunFiles& files, std::string& failedFolder, const std::string& under) {
    if (!under.empty()) {
        if (const SysError error = files.MakeFolder(under); !error.ok()) {
            failedFolder = JoinPath(files.GetJobFolder(), under);
            return error;
        }
    }
    for (const char* place : {"ch1/normal", "ch1/event", "audio/normal", "audio/event", "log", "config"}) {
        const std::string folder = under.empty() ? std::string(place) : JoinPath(under, place);
        if (const SysError error = files.MakeFolder(folder); !error.ok()) {
            failedFolder = JoinPath(files.GetJobFolder(), folder);
            return error;
        }
    }
    return {};
}

SysError WriteBackupSettings(const CPlayData& data, CBackupRunFiles& files, std::string& failedPath,
                             const BackupWriteFault& fault) {
    // The settings of the block that lent the system sectors, with that block's own cameras.
    const BYTE a = data.GetSystemSubBlockCount();
    // Without sub-blocks there are no cameras to describe, so only set.ini is written, and no
    // sdid.ini.
    return a != 0 ? WriteBackupSetIniAndSdid(data.GetFormatBlockCopy(), data.GetSubBlocks(), a, files,
                                             failedPath, fault)
                  : WriteBackupSetIni(data.GetFormatBlockCopy(), files, failedPath, fault);
}

namespace {

SysError WriteConfigFile(CBackupRunFiles& files, const char* name, const std::string& text,
                         std::string& failedPath, const BackupWriteFault& fault, const std::string& under) {
    const std::string root = under.empty() ? files.GetJobFolder() : JoinPath(files.GetJobFolder(), under);
    // Set before the first step that can fail, so it names the file whichever step returns the
    // error. It is filled on success too, so callers must go by the returned error.
    failedPath = JoinPath(JoinPath(root, "config"), name);
    CBackupOutputFile file(files, fault);
    if (const SysError created = file.Create(failedPath); !created.ok()) {
        return created;
    }
    if (const SysError written =
            file.Write(std::span<const BYTE>(reinterpret_cast<const BYTE*>(text.data()), text.size()));
        !written.ok()) {
        return written;
    }
    return file.Commit();
}

} // namespace

SysError WriteBackupSetIni(const CFormatBlock& block, CBackupRunFiles& files, std::string& failedPath,
                           const BackupWriteFault& fault, const std::string& under) {
    CSetIni settings;
    settings.FromFormatBlock(block);
    return WriteConfigFile(files, "set.ini", settings.ToFileText(), failedPath, fault, under);
}

SysError WriteBackupSetIniAndSdid(const CFormatBlock& block, std::span<const CFormatSubBlock> subBlocks,
                                  BYTE channels, CBackupRunFiles& files, std::string& failedPath,
                                  const BackupWriteFault& fault, const std::string& under) {
    CSetIni settings;
    settings.FromFormatBlockWithChannels(block, subBlocks, channels);
    // If set.ini fails, sdid.ini is not attempted and failedPath still names set.ini.
    if (const SysError written =
            WriteConfigFile(files, "set.ini", settings.ToFileText(), failedPath, fault, under);
        !written.ok()) {
        return written;
    }
    // The recorders read the identifier file as UTF-8 with its byte-order mark, without a line end.
    std::string text = "\xEF\xBB\xBF"
                       "sdid=";
    // Taken from the same settings object as set.ini, so both files describe the same format
    // block.
    text += settings.cardIdText.ToUtf8();
    return WriteConfigFile(files, "sdid.ini", text, failedPath, fault, under);
}
