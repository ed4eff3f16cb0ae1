#include "backup/folder_set_writer.h"

#include "platform/core/paths.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {

enum StreamIndex : std::size_t { kIndex = 0, kData = 1, kAudioIndex = 2, kAudioData = 3 };

// Bytes gathered before they go to a file: a set takes many small records. Larger pieces are
// written without a copy.
constexpr std::size_t kStreamBuffer = 1u << 20;
constexpr std::size_t kDirectWrite = 64u << 10;

// The frames of a video stored as JPEG pictures; the others are H.264.
constexpr BYTE kJpegVideo = 1;

BYTE EventByteOf(const CSensorBlock& block) {
    return block.GetFrameInfo().GetByte(CFrameInfoRec::kStatusBits);
}

} // namespace

// One file of a set, written through a buffer.
class CFolderSetWriter::CStream {
public:
    CStream(CBackupRunFiles& files, const BackupWriteFault& fault) : m_file(files, fault) {}

    SysError Create(const std::string& path) {
        m_path = path;
        m_buffer.clear();
        m_buffer.reserve(kStreamBuffer);
        return m_file.Create(path);
    }
    const std::string& Path() const { return m_path; }
    SysError Put(std::span<const BYTE> bytes) {
        // Small records are gathered; a frame's data goes to the file as it stands.
        if (m_buffer.size() + bytes.size() > kStreamBuffer || bytes.size() >= kDirectWrite) {
            if (const SysError flushed = Flush(); !flushed.ok()) {
                return flushed;
            }
            if (bytes.size() >= kDirectWrite) {
                return m_file.Write(bytes);
            }
        }
        m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
        return {};
    }
    SysError Sync() {
        if (const SysError flushed = Flush(); !flushed.ok()) {
            return flushed;
        }
        return m_file.Sync();
    }
    // Takes its name; its bytes are on the disk already (Sync).
    SysError Commit() { return m_file.Commit(false); }
    void Discard() {
        m_buffer.clear();
        m_file.Discard();
    }

    SysError Flush() {
        if (m_buffer.empty()) {
            return {};
        }
        const SysError written = m_file.Write(m_buffer);
        m_buffer.clear();
        return written;
    }

private:
    CBackupOutputFile m_file;
    std::string m_path;
    std::vector<BYTE> m_buffer;
};

CFolderSetWriter::Rules CFolderSetWriter::ImageRules(bool event) {
    Rules rules;
    rules.event = event;
    rules.outsideWindowClearsMark = !event;
    rules.sumsFromEveryFrame = event;
    return rules;
}

CFolderSetWriter::Rules CFolderSetWriter::CardRules(bool event) {
    Rules rules;
    rules.event = event;
    rules.writeFramesWithoutData = true;
    rules.windowTriggerClass = true;
    rules.savedFromFirstTrigger = event;
    rules.splitCarriesMarkSum = true;
    return rules;
}

DWORD CFolderSetWriter::JpegDataLength(std::span<const BYTE> data, DWORD declared) {
    const BYTE* const begin = data.data();
    const BYTE* const end = begin + data.size();
    for (const BYTE* at = begin; at + 1 < end;) {
        const auto* marker =
            static_cast<const BYTE*>(std::memchr(at, 0xFF, static_cast<std::size_t>(end - 1 - at)));
        if (marker == nullptr) {
            break;
        }
        if (marker[1] == 0xD9) {
            return static_cast<DWORD>(marker - begin + 2);
        }
        at = marker + 1;
    }
    return std::min<DWORD>(declared, static_cast<DWORD>(data.size()));
}

CFolderSetWriter::CFolderSetWriter(CBackupRunFiles& files, std::string root, Rules rules,
                                   BackupWriteFault fault)
    : m_files(files), m_root(std::move(root)), m_rules(rules), m_fault(std::move(fault)) {}

CFolderSetWriter::~CFolderSetWriter() {
    Discard();
}

void CFolderSetWriter::ResetFrameClock() {
    m_previousTime = CTime();
    m_sameSecond = 0;
}

void CFolderSetWriter::StartPartialSecond(CTime first, int leading, int perSecond) {
    if (leading + 1 < perSecond) {
        m_sameSecond = static_cast<WORD>(perSecond - leading - 1);
        m_previousTime = first;
    } else {
        m_sameSecond = 0;
    }
}

std::string CFolderSetWriter::PathOf(bool audio, const char* extension) const {
    CString name;
    name.Format("%010u,", static_cast<unsigned>(m_setNumber));
    name += m_setTime.Format("%Y.%m.%d,%H.%M.%S");
    const char* folder = audio ? (m_rules.event ? "audio/event" : "audio/normal")
                               : (m_rules.event ? "ch1/event" : "ch1/normal");
    return JoinPath(JoinPath(m_root, folder), name.ToUtf8() + extension);
}

SysError CFolderSetWriter::BeginRecording(const CSensorBlock& first, std::vector<FolderTrigger> triggers,
                                          bool continues) {
    m_triggers = std::move(triggers);
    m_pendingTrigger = false;
    m_postTrigger = 0;
    m_previousType = 0;
    m_savedEvent = 0;
    if (m_rules.savedFromFirstTrigger && !m_triggers.empty()) {
        m_savedEvent = CFrameRecord::TriggerClassOf(m_triggers.front().word);
    }
    if (continues && !m_rules.event && (m_open || m_named)) {
        return {};
    }
    if (m_open) {
        if (const SysError finished = FinishSet(false); !finished.ok()) {
            return finished;
        }
    }
    m_named = true;
    m_setTime = first.GetFrameTime();
    m_sound = first.GetDataSize() != 0;
    m_framesInSet = 0;
    m_frameOffset = 0;
    m_audioOffset = 0;
    m_markSum = 0;
    m_triggerSum = 0;
    m_lastTrigger = 0;
    return {};
}

SysError CFolderSetWriter::OpenSet() {
    static constexpr const char* kExtensions[] = {".vdx", ".vdd", ".adx", ".add"};
    const std::size_t count = m_sound ? 4 : 2;
    for (std::size_t s = 0; s < count; ++s) {
        m_streams[s] = std::make_unique<CStream>(m_files, m_fault);
        if (const SysError created = m_streams[s]->Create(PathOf(s >= kAudioIndex, kExtensions[s]));
            !created.ok()) {
            Discard();
            return created;
        }
    }
    m_open = true;
    return {};
}

SysError CFolderSetWriter::FinishSet(bool minuteSplit) {
    if (!m_open) {
        m_named = false;
        return {};
    }
    std::array<BYTE, CFrameRecord::kTrailerLength> trailer{};
    m_frame.SetTrailerInfo(m_framesInSet, m_markSum, m_triggerSum, m_lastTrigger);
    m_frame.SerializeTrailer(trailer);
    SysError result = m_streams[kIndex]->Put(trailer);
    if (result.ok() && m_sound) {
        std::array<BYTE, CAudioRecord::kTrailerLength> audioTrailer{};
        m_audio.SetTrailerInfo(m_framesInSet, m_markSum);
        m_audio.SerializeTrailer(audioTrailer);
        result = m_streams[kAudioIndex]->Put(audioTrailer);
    }
    // Every file of the set written whole and on the disk before the first takes its name, so
    // that no name ever stands for a file cut short. The names go to the disk with the run's one
    // flush of its folders (CBackupRunFiles::SyncFolders). A set of which one file could not be
    // kept is removed whole.
    for (std::size_t s = 0; s < m_streams.size() && result.ok(); ++s) {
        if (m_streams[s]) {
            result = m_streams[s]->Flush();
        }
    }
    for (std::size_t s = 0; s < m_streams.size() && result.ok(); ++s) {
        if (m_streams[s]) {
            result = m_streams[s]->Sync();
        }
    }
    // The frame index takes its name last: a reader lists a set by its index, so that a set of
    // which a killed run named only some files is never listed (and the next run removes them).
    std::vector<std::string> kept;
    for (std::size_t s = m_streams.size(); s-- > 0 && result.ok();) {
        if (m_streams[s]) {
            result = m_streams[s]->Commit();
            if (result.ok()) {
                kept.push_back(m_streams[s]->Path());
            }
        }
    }
    if (!result.ok()) {
        for (const std::string& path : kept) {
            m_files.RemoveFile(path);
            m_files.ForgetFile(path);
        }
        Discard();
        return result;
    }
    for (auto& stream : m_streams) {
        stream.reset();
    }
    m_open = false;
    m_named = false;
    ++m_setNumber;
    m_framesInSet = 0;
    m_frameOffset = 0;
    m_audioOffset = 0;
    m_triggerSum = 0;
    // The two backups sum the sets of a recording that a minute splits differently; the readers
    // of the recorders' folders take these trailer bytes as they are, so each keeps its own.
    if (!minuteSplit) {
        m_markSum = 0;
        m_lastTrigger = 0;
    } else if (m_rules.splitCarriesMarkSum) {
        m_lastTrigger = 0;
    } else {
        m_markSum = 0;
    }
    return {};
}

void CFolderSetWriter::Discard() {
    for (auto& stream : m_streams) {
        if (stream) {
            stream->Discard();
            stream.reset();
        }
    }
    m_open = false;
    m_named = false;
}

SysError CFolderSetWriter::EndRecording(bool finish) {
    if (!finish && !m_rules.event) {
        return {};
    }
    return FinishSet(false);
}

void CFolderSetWriter::MarkTriggerFrame(const CSensorBlock& block) {
    m_frame.MarkTriggerFrame();
    m_savedEvent = EventByteOf(block);
    m_markSum |= m_frame.SetEventMark(m_savedEvent);
    const BYTE trigger = m_frame.GetIndexTailByte();
    m_triggerSum |= trigger;
    if (trigger != 0) {
        m_lastTrigger = trigger;
    }
}

void CFolderSetWriter::ApplyTriggers(DWORD i, const CSensorBlock& block, bool found) {
    const std::vector<FolderTrigger>& t = m_triggers;
    if (t.empty()) {
        return;
    }
    for (const FolderTrigger& trigger : t) {
        if (trigger.frame == i) {
            // A trigger frame that goes into no file hands its mark to the next frame that does,
            // so that the set still shows where the recording was triggered.
            m_pendingTrigger = !found;
            if (found) {
                MarkTriggerFrame(block);
            }
            return;
        }
    }
    if (m_pendingTrigger && found) {
        m_pendingTrigger = false;
        MarkTriggerFrame(block);
        return;
    }
    if (m_rules.event) {
        // Every frame after a trigger carries its mark until the next one; the frames before the
        // first carry the first trigger's class.
        if (i < t.front().frame) {
            m_frame.SetEventMark(m_savedEvent);
            m_frame.SetTriggerClass(t.front().word);
            return;
        }
        for (std::size_t k = 0; k < t.size(); ++k) {
            if (t[k].frame < i && (k + 1 == t.size() || i < t[k + 1].frame)) {
                m_frame.SetEventMark(m_savedEvent);
                m_frame.SetTriggerClass(t[k].word);
                return;
            }
        }
        return;
    }
    // A continuous recording marks the frames of the few seconds after a trigger.
    const DWORD window = kMarkSeconds * block.GetFramesPerSecond();
    for (std::size_t k = 0; k < t.size(); ++k) {
        if (t[k].frame < i && i < t[k].frame + window && (k + 1 == t.size() || i < t[k + 1].frame)) {
            m_frame.SetEventMark(m_savedEvent);
            if (m_rules.windowTriggerClass) {
                m_frame.SetTriggerClass(t[k].word);
            }
            return;
        }
    }
    m_savedEvent = 0;
    if (m_rules.outsideWindowClearsMark) {
        m_frame.SetEventMark(0);
    }
}

SysError CFolderSetWriter::AddFrame(DWORD i, const FolderFrame& frame) {
    if (frame.block != nullptr) {
        m_lastBlock = *frame.block;
        m_haveBlock = true;
    }
    if (!m_haveBlock) {
        return {}; // nothing is known of the recording's frames yet
    }
    const CSensorBlock& block = m_lastBlock;
    const bool found = frame.block != nullptr;
    const CTime t = block.GetFrameTime();

    if (found) {
        if (!m_rules.event) {
            if (t == m_previousTime) {
                ++m_sameSecond;
            } else {
                m_sameSecond = 0;
                m_previousTime = t;
            }
        } else {
            const BYTE type = block.GetTypeByte();
            if (type == 3 && m_previousType == 3 && block.GetBlockId() == 0) {
                m_postTrigger = 1;
            } else if (type == 2) {
                m_postTrigger = 0;
            }
        }
    }

    const bool hasData = frame.storedSize != 0 && frame.storedSize != 0xFFFFFFFF && !frame.stored.empty();
    DWORD length = 0;
    std::span<const BYTE> data;
    if (hasData) {
        const DWORD declared = std::min<DWORD>(frame.storedSize, static_cast<DWORD>(frame.stored.size()));
        data = frame.stored.subspan(std::min<std::size_t>(kStoredPrefix, frame.stored.size()));
        const DWORD dataSize = declared > kStoredPrefix ? declared - kStoredPrefix : 0;
        length =
            block.GetFrameInfo().GetVideoFormat() == kJpegVideo ? JpegDataLength(data, dataSize) : dataSize;
        data = data.first(length);
    }
    const auto sound = static_cast<DWORD>(frame.sound.size());

    // A frame that was not found takes the values of the frame before it.
    m_frame.FillFromCardRecords(m_frameOffset, length, m_rules.event ? m_postTrigger : 0, block);
    if (found && m_rules.sumsFromEveryFrame) {
        const BYTE trigger = m_frame.GetIndexTailByte();
        m_triggerSum |= trigger;
        m_markSum |= static_cast<BYTE>(m_frame.GetEventBits());
        if (trigger != 0) {
            m_lastTrigger = trigger;
        }
    }
    m_audio.FillFromCardRecords(m_audioOffset, sound, block);
    ApplyTriggers(i, block, found);
    if (found) {
        m_previousType = block.GetTypeByte();
    }

    // A frame that was not found (a torn one) goes into no file, as in a backup from images: a
    // record without data and an empty sound chunk in its place would leave the reader of the set
    // playing each later frame with the sound of the one before. Its trigger still counts for the
    // frames after it.
    if (!hasData && (!found || !m_rules.writeFramesWithoutData)) {
        return {};
    }
    if (!m_open) {
        if (!m_named) {
            m_named = true;
            m_setTime = t;
        }
        if (const SysError opened = OpenSet(); !opened.ok()) {
            return opened;
        }
    }

    // The frame's record in the data file: its header, then its data.
    const std::size_t header = m_frame.GetFrameHeaderLength();
    const DWORD recordLength = hasData ? static_cast<DWORD>(header) + length : 0;
    if (hasData) {
        m_record.assign(header, 0);
        // The header leaves one byte unwritten, which keeps what the stored prefix has there.
        if (frame.stored.size() > 8) {
            m_record[header - kStoredPrefix + 8] = frame.stored[8];
        }
        m_frame.SerializeFrameHeader(m_record);
        if (const SysError put = m_streams[kData]->Put(m_record); !put.ok()) {
            return put;
        }
        if (const SysError put = m_streams[kData]->Put(data); !put.ok()) {
            return put;
        }
    }
    m_frame.SetFrameSize(recordLength);
    m_record.assign(m_frame.GetIndexRecordLength(), 0);
    m_frame.SerializeIndexRecord(m_record);
    if (const SysError put = m_streams[kIndex]->Put(m_record); !put.ok()) {
        return put;
    }
    m_frameOffset += recordLength;

    if (m_sound) {
        m_record.assign(m_audio.GetIndexRecordLength(), 0);
        m_audio.SerializeIndexRecord(m_record);
        if (const SysError put = m_streams[kAudioIndex]->Put(m_record); !put.ok()) {
            return put;
        }
        m_record.assign(m_audio.GetChunkHeaderLength(), 0);
        m_audio.SerializeChunkHeader(m_record);
        m_record.insert(m_record.end(), frame.sound.begin(), frame.sound.end());
        m_record.resize(m_record.size() + CAudioRecord::kChunkEndLength);
        m_audio.SerializeChunkEnd(m_record, m_record.size() - CAudioRecord::kChunkEndLength);
        if (const SysError put = m_streams[kAudioData]->Put(m_record); !put.ok()) {
            return put;
        }
        m_audioOffset += static_cast<DWORD>(m_record.size());
    }
    ++m_framesInSet;

    // A continuous recording begins a new set after the first frame of every minute.
    if (!m_rules.event && found && t.GetSecond() == 0 && m_sameSecond == 0) {
        if (const SysError finished = FinishSet(true); !finished.ok()) {
            return finished;
        }
        m_named = true;
        m_setTime = t;
    }
    return {};
}
