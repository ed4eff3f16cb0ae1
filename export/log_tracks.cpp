/*
 * Finds the logs to convert and makes the track that reads them. The low nibble of the list type
 * must name the log list, and the high nibble picks the family, whose content must be loaded.
 */
#include "export/log_tracks.h"

#include "loading/file_log_track.h"
#include "playback/play_data.h"
#include "playback/sequence_log_track.h"

#include <vector>

namespace {

// One byte per log entry, not 0 for a chosen log.
std::vector<BYTE> ChosenLogs(const CPlayData& data) {
    std::vector<BYTE> chosen(data.GetLogCount(), 0);
    bool any = false;
    for (WORD i = 0; i < data.GetLogCount(); ++i) {
        chosen[i] = (data.GetLogEntryFlags(i) & CPlayData::kEntryMarked) != 0 ? 1 : 0;
        any = any || chosen[i] != 0;
    }
    // The selected log stands in only when no entry is marked and the data set shows a log list.
    // The bound check also covers an empty list.
    if (!any && data.GetListKind() == CPlayData::kKindLog && data.GetSelectedIndex() < chosen.size()) {
        chosen[data.GetSelectedIndex()] = 1;
    }
    return chosen;
}

} // namespace

std::unique_ptr<ILogTrack> MakeLogTrack(CPlayData& data, BYTE listType) {
    if ((listType & 0x0F) != CPlayData::kKindLog) {
        return nullptr;
    }
    const std::vector<BYTE> chosen = ChosenLogs(data);
    bool any = false;
    for (BYTE byte : chosen) {
        any = any || byte != 0;
    }
    if (!any) {
        return nullptr;
    }
    const BYTE family = static_cast<BYTE>(listType & 0xF0);
    // The family asked for must be the one loaded: a file code with only raw content falls through
    // to null.
    if (family == kFamilyFile && data.HasFileContent()) {
        return std::make_unique<CFileLogTrack>(data.GetFileCard(), chosen);
    }
    if (family == kFamilyRaw && data.HasRawContent() && data.GetRawCard().GetReader() != nullptr) {
        // The drive is read as the history plays it: through a sequence of the chosen logs.
        return std::make_unique<CSequenceLogTrack>(data.GetRawCard(), chosen);
    }
    return nullptr;
}
