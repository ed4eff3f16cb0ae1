/*
 * Works out which recorder wrote a card that keeps its recordings as files in folders, and lists
 * its normal recordings, its event recordings and its logs. A source is set first. Detection then
 * fills only the settings and the model, while a scan reads the settings again and fills the three
 * lists. The scan joins data files that follow each other into one recording and hands the start
 * times it gathered to the log step, so recordings must be scanned before logs. The open methods
 * copy chosen entries out of the lists into a reader, and the duration and pulse queries answer
 * from the same state.
 */
#include "loading/file_card_data.h"

#include "cardformat/recorder_models.h"
#include "loading/card_config_files.h"
#include "loading/duration_text.h"
#include "loading/file_layout_names.h"
#include "loading/file_log_reader.h"
#include "loading/file_rec_reader.h"
#include "loading/progress_message.h"
#include "platform/core/app_messages.h"
#include "platform/core/paths.h"
#include "platform/core/window_registry.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Tested against modelCode_ in ScanSource, which turns it into the 0 or 1 handed to each new
// recording.
constexpr std::int32_t kAngleBit = 0x100;
constexpr std::int32_t kNoSetIniModelCode = 0x505;

// Changes only A to Z, so the other bytes of a UTF-8 name stay as they are and names match without
// case in their ASCII letters only.
std::string LowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// The models that write the file layout, which detection knows.
bool IsDetectedModel(std::int32_t code) {
    const RecorderModel* model = FindRecorderModel(code);
    return code == kModelNoAudioCard || (model != nullptr && model->family == CardFamily::setIni);
}

} // namespace

// Empty when FileLayoutCodeOf knows no code for the number.
std::optional<std::int32_t> FileLayoutModelCode(std::int32_t modelNumber) {
    // A card without set.ini and sound folders works as VT-06.
    const std::optional<DWORD> code = FileLayoutCodeOf(modelNumber == kModelNoAudioCard ? 6 : modelNumber);
    if (!code) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*code);
}

CFileCardData::CFileCardData() = default;

void CFileCardData::SetSource(BYTE cardFlag, const CString& path) {
    cardFlag_ = cardFlag;
    // A zero flag means no source, so the path given with it is dropped; SetSourceInfo keeps its
    // path whatever the flag.
    rootPath_ = cardFlag != 0 ? path : CString();
}

void CFileCardData::SetSourceInfo(const CString& rootPath, BYTE cardFlag, BYTE extraChannels) {
    rootPath_ = rootPath;
    cardFlag_ = cardFlag;
    extraChannels_ = extraChannels;
}

std::string CFileCardData::NativeRoot() const {
    return NativeFilePath(rootPath_);
}

bool CFileCardData::HasSetIni() const {
    const std::optional<std::string> file = ResolvePathNoCase(NativeRoot(), "config/set.ini");
    // A folder that happens to be named set.ini does not count.
    return file && IsRegularFile(*file);
}

// The test for a folder is passed in so that one rule serves both a mounted root and a card read
// through CCardConfigFiles. The first of the three folders that is missing ends the search with no
// model.
std::optional<std::int32_t> CFileCardData::FolderModel(const std::function<bool(const char*)>& hasFolder) {
    for (const char* folder : {"ch1/normal", "ch1/event", "log"}) {
        if (!hasFolder(folder)) {
            return std::nullopt;
        }
    }
    // Both sound folders are needed: a card with audio/normal but no audio/event still counts as
    // kModelNoAudioCard.
    const bool sound = hasFolder("audio/normal") && hasFolder("audio/event");
    return sound ? 13 : kModelNoAudioCard;
}

std::optional<std::int32_t> CFileCardData::RootFolderModel() const {
    const std::string root = NativeRoot();
    return FolderModel([&](const char* folder) { return FindFolderNoCase(root, folder).has_value(); });
}

bool CFileCardData::DetectCard() {
    // Clears what an earlier card left, since TakeDetectedModel judges CODEID even when neither
    // set.ini nor the folders are found.
    setIni_.ResetToModelDefaults();
    if (HasSetIni()) {
        setIni_.SetChannelCount(extraChannels_);
        setIni_.Read(NativeRoot());
    } else if (const std::optional<std::int32_t> model = RootFolderModel()) {
        setIni_.SetModelCode(*model);
        setIni_.ResetToModelDefaults();
    }
    return TakeDetectedModel();
}

// A mounted card replaces rootPath_ and takes the DetectCard way; otherwise rootPath_ stays and
// the same two steps, set.ini first and folders second, go through the card object.
bool CFileCardData::DetectCardOn(CCardConfigFiles& card) {
    if (!card.MountedRoot().empty()) {
        rootPath_ = CString::FromUtf8(card.MountedRoot());
        return DetectCard();
    }
    setIni_.ResetToModelDefaults();
    if (const std::optional<std::string> text = card.ReadFile("set.ini")) {
        setIni_.SetChannelCount(extraChannels_);
        setIni_.ReadText(*text, card.HasFolder("audio"));
    } else if (const std::optional<std::int32_t> model =
                   FolderModel([&](const char* folder) { return card.HasFolder(folder); })) {
        setIni_.SetModelCode(*model);
        setIni_.ResetToModelDefaults();
    }
    return TakeDetectedModel();
}

// On failure the model is left as -1 with code 0, the same state Close sets, so no earlier model
// lingers.
bool CFileCardData::TakeDetectedModel() {
    const std::int32_t code = setIni_.CODEID;
    if (!IsDetectedModel(code)) {
        modelNumber_ = -1;
        modelCode_ = 0;
        return false;
    }
    modelNumber_ = code;
    // Relies on every code that IsDetectedModel accepts having a layout code, so a model added to
    // one must be known to the other.
    modelCode_ = *FileLayoutModelCode(code);
    return true;
}

bool CFileCardData::AllocateLists() {
    normalList_.RemoveAll();
    eventList_.RemoveAll();
    logList_.RemoveAll();
    return true;
}

// Returns 1 when all three steps ran, otherwise the poll result that stopped the scan.
BYTE CFileCardData::ScanSource(HWND progressWindow) {
    AllocateLists();
    BYTE angleBit = 0;
    if (HasSetIni()) {
        setIni_.SetChannelCount(extraChannels_);
        setIni_.Read(NativeRoot());
        modelNumber_ = setIni_.CODEID;
        if (const std::optional<std::int32_t> code = FileLayoutModelCode(modelNumber_)) {
            modelCode_ = *code;
        }
        angleBit = (modelCode_ & kAngleBit) != 0 ? 1 : 0;
    } else {
        modelNumber_ = -1;
        modelCode_ = 0;
        if (const std::optional<std::int32_t> model = RootFolderModel()) {
            modelNumber_ = *model;
            // Without set.ini the code is this constant, not the one FileLayoutModelCode gives
            // after detection, and angleBit stays 0 whatever bits the constant holds.
            modelCode_ = kNoSetIniModelCode;
            setIni_.SetModelCode(*model);
            setIni_.ResetToModelDefaults();
        }
    }

    std::vector<FileStartTime> normalStarts;
    std::vector<FileStartTime> eventStarts;
    BYTE result = ScanRecordings(false, angleBit, normalStarts);
    if (result != kPollContinue) {
        return result;
    }
    PostProgress(progressWindow, 1);
    result = ScanRecordings(true, angleBit, eventStarts);
    // A stop here has emptied the event list, but the normal list from the step before stays
    // filled.
    if (result != kPollContinue) {
        return result;
    }
    PostProgress(progressWindow, 2);
    result = ScanLogs(normalStarts, eventStarts);
    if (result != kPollContinue) {
        return result;
    }
    PostProgress(progressWindow, 3);
    return 1;
}

// Builds one list from the .vdd files that have a .vdx of the same name. A missing folder is no
// error and leaves the list empty. starts gets one time for each file used, those appended to an
// earlier recording included.
BYTE CFileCardData::ScanRecordings(bool event, BYTE angleBit, std::vector<FileStartTime>& starts) {
    CArray<CFileRecItem>& list = event ? eventList_ : normalList_;
    const std::optional<std::string> folder =
        FindFolderNoCase(NativeRoot(), event ? "ch1/event" : "ch1/normal");
    if (!folder) {
        return kPollContinue;
    }
    // The index files by name without case, so that a data file finds its index in one look.
    std::unordered_map<std::string, std::string> indexNames;
    for (const std::string& name : FindFiles(*folder, "*.vdx")) {
        // emplace keeps the first of two names that differ only in case.
        indexNames.emplace(LowerAscii(name), name);
    }
    std::vector<CString> names;
    for (const std::string& name : FindFiles(*folder, "*.vdd")) {
        // Cancelling is looked for only while the names are gathered; the building loop below runs
        // through.
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            list.RemoveAll();
            return static_cast<BYTE>(poll);
        }
        names.push_back(CString::FromUtf8(name));
    }
    // File names begin with the recorder's sequence number: their code page 932 order is the
    // recording order.
    std::stable_sort(names.begin(), names.end(),
                     [](const CString& a, const CString& b) { return CompareMultibyte(a, b) < 0; });

    // Room for an entry per file, built in place; what stays unused is dropped at the end.
    list.SetSize(static_cast<int>(names.size()));
    int built = 0;
    for (const CString& name : names) {
        const std::string dataName = name.ToUtf8();
        // The search pattern guarantees the four characters cut off here. For example,
        // "0012,A.VDD" looks up "0012,a.vdx".
        const auto index = indexNames.find(LowerAscii(dataName.substr(0, dataName.size() - 4) + ".vdx"));
        if (index == indexNames.end()) {
            continue;
        }
        // A name that carries no valid time cannot be placed in a recording: it is left out,
        // and its files stay where they are.
        const CTime t = ParseTimeFromCommaFields(CString::FromUtf8(index->second));
        if (t.GetTime() == 0) {
            continue;
        }
        const CString indexPath = TextFilePath(JoinPath(*folder, index->second));
        const CString dataPath = TextFilePath(JoinPath(*folder, dataName));
        const CTime lastEnd = built > 0 ? list[built - 1].endTime : CTime();
        const std::int64_t gap = (t - lastEnd).GetTotalSeconds();
        // A normal file continues the last recording when it starts at most one second after its
        // end: after an end at 10:00:00, a start at 10:00:01 is appended and one at 10:00:02
        // begins a new entry. An overlap gives a negative gap and is appended too. Events join
        // only on an exact match.
        const bool append = built > 0 && (event ? gap == 0 : gap <= 1);
        if (append) {
            if (event) {
                list[built - 1].AppendEvent(indexPath, dataPath);
            } else {
                list[built - 1].AppendNormal(indexPath, dataPath);
            }
        } else {
            if (event) {
                list[built].StartEvent(indexPath, dataPath, angleBit);
            } else {
                list[built].StartNormal(indexPath, dataPath, angleBit);
            }
            // Files emptied or cut before their first frame hold no recording: offered, it would
            // list as one of 1970 without a length and open on a black picture.
            if (list[built].frameCount <= 0 || list[built].startTime.GetTime() == 0) {
                // The slot is cleared because the next file will start in it, built not having
                // moved. Skipping the rest also keeps this file's time out of starts.
                list[built] = CFileRecItem();
                continue;
            }
            ++built;
        }
        starts.push_back({indexPath, t});
    }
    list.SetSize(built);
    return kPollContinue;
}

// Needs both recording lists finished, as each log borrows its mode and resolution from them.
BYTE CFileCardData::ScanLogs(std::span<const FileStartTime> normalStarts,
                             std::span<const FileStartTime> eventStarts) {
    const std::optional<std::string> folder = FindFolderNoCase(NativeRoot(), "log");
    if (!folder) {
        return kPollContinue;
    }
    struct LogFile {
        CString path;
        CTime time;
    };
    std::vector<LogFile> files;
    for (const std::string& name : FindFiles(*folder, "*.log")) {
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            // logList_ has not been sized yet, so a cancel leaves it as ScanSource emptied it.
            return static_cast<BYTE>(poll);
        }
        files.push_back(
            {TextFilePath(JoinPath(*folder, name)), ParseTimeFromCommaFields(CString::FromUtf8(name))});
    }
    // By the time in the name; logs of the same time keep the order of the search.
    std::stable_sort(files.begin(), files.end(),
                     [](const LogFile& a, const LogFile& b) { return a.time < b.time; });

    logList_.SetSize(static_cast<int>(files.size()));
    for (std::size_t i = 0; i < files.size(); ++i) {
        CFileLogItem& item = logList_[static_cast<int>(i)];
        item.ReadLogFile(files[i].path, normalStarts, eventStarts);
        // Events serve only when there are no normal recordings at all; with both lists empty the
        // item keeps what ReadLogFile left.
        const CArray<CFileRecItem>& source = !normalList_.IsEmpty() ? normalList_ : eventList_;
        if (!source.IsEmpty()) {
            const CFileRecItem& entry =
                source[i < static_cast<std::size_t>(source.GetSize()) ? static_cast<int>(i) : 0];
            item.mode = entry.mode;
            item.resolution = entry.resolution;
        }
    }
    return kPollContinue;
}

// Does not check the index, so the caller must; FormatDuration does so before calling.
std::int64_t CFileCardData::GetEntryLength(int index, BYTE listKind) const {
    switch (listKind) {
    case kNormalList:
    case kEventList: {
        const CArray<CFileRecItem>& list = listKind == kNormalList ? normalList_ : eventList_;
        return list.GetAt(index).length;
    }
    case kLogList:
        return logList_.GetAt(index).length;
    default:
        return 0;
    }
}

// An index out of range gives an empty text, an unknown list kind a single blank.
CString CFileCardData::FormatDuration(int index, BYTE listKind) const {
    switch (listKind) {
    case kNormalList:
    case kEventList: {
        const CArray<CFileRecItem>& list = listKind == kNormalList ? normalList_ : eventList_;
        if (index < 0 || index >= list.GetSize()) {
            return CString();
        }
        break;
    }
    case kLogList:
        if (index < 0 || index >= logList_.GetSize()) {
            return CString();
        }
        break;
    default:
        return CString(" ");
    }
    return DurationText(GetEntryLength(index, listKind));
}

CFileLogItem CFileCardData::GetLogEntry(int index) const {
    if (index < 0 || index >= logList_.GetSize()) {
        return CFileLogItem();
    }
    return logList_[index];
}

// selection holds one byte for each log, non-zero meaning chosen; bytes beyond the list are
// ignored and logs beyond the selection are not chosen. Returns 0 when nothing is chosen or
// Prepare fails, otherwise what LoadIndex returns. chosenCount is written only once something is
// chosen.
BYTE CFileCardData::OpenSelectedLogs(CFileLogReader& reader, std::span<const BYTE> selection,
                                     WORD& chosenCount, HWND progressWindow) {
    if (logList_.IsEmpty()) {
        return 0;
    }
    std::vector<CFileLogItem> chosen;
    std::int64_t samples = 0;
    const std::size_t count = std::min(selection.size(), static_cast<std::size_t>(logList_.GetSize()));
    for (std::size_t i = 0; i < count; ++i) {
        if (selection[i] != 0) {
            chosen.push_back(logList_[static_cast<int>(i)]);
            samples += chosen.back().sampleCount;
        }
    }
    if (chosen.empty()) {
        return 0;
    }
    // Capped to fit a WORD: 70000 chosen logs are told as 65535, while the reader still gets them
    // all.
    chosenCount = static_cast<WORD>(std::min<std::size_t>(chosen.size(), 0xFFFF));
    if (!reader.Prepare(chosen, samples)) {
        return 0;
    }
    return reader.LoadIndex(chosen, progressWindow);
}

namespace {

// A copy of the entry, so that the reader keeps its recording whatever the list does after.
BYTE OpenRecordingOf(const CArray<CFileRecItem>& list, int index, CFileRecReader& reader, HWND window) {
    // The index is not checked here, so callers must pass one that is in the list.
    const CFileRecItem entry = list.GetAt(index);
    reader.SetRecording(entry);
    return reader.LoadIndexes(window);
}

} // namespace

BYTE CFileCardData::OpenNormalRecording(int index, CFileRecReader& reader, HWND progressWindow) {
    return OpenRecordingOf(normalList_, index, reader, progressWindow);
}

BYTE CFileCardData::OpenEventRecording(int index, CFileRecReader& reader, HWND progressWindow) {
    return OpenRecordingOf(eventList_, index, reader, progressWindow);
}

BYTE CFileCardData::GetPulseDivisor() const {
    // A setting of 1 is raised to 2; other values pass unchanged, so 4 gives 4.
    return setIni_.pulsesPerTurn == 1 ? 2 : setIni_.pulsesPerTurn;
}

void CFileCardData::Close() {
    AllocateLists();
    cardFlag_ = 0;
    extraChannels_ = 0;
    rootPath_.Empty();
    modelNumber_ = -1;
    modelCode_ = 0;
    setIni_.Reset();
}
