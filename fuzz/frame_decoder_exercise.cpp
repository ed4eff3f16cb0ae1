/*
 * Runs a loaded card through the play sequence and the frame decoder and folds every checked
 * result code and index into one bool. The logs go first as one sequence, then up to three
 * recordings from each of the normal and event lists. Each recording gets one decoder for stepping
 * and seeking and a fresh one for the complete index. The first false skips the recordings that
 * remain. Fetched pictures and sound are not compared with anything; only codes, indexes and
 * counts are.
 */
#include "fuzz/frame_decoder_exercise.h"

#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "playback/frame_decoder.h"
#include "playback/play_sequence.h"

#include <algorithm>
#include <vector>

namespace fuzzing {

namespace {

// Bounds of the work per input, so that a run stays short.
constexpr int kRecordings = 3;
constexpr long long kSteps = 40;
constexpr int kSeeks = 6;

// The codes 0, 1, 2, 4 and 10 pass; a 3, for example, counts as a broken promise.
bool Allowed(int result) {
    return result == 0 || result == 1 || result == 2 || result == 4 || result == 10;
}

bool ExerciseRecording(const CQLRecList& recording, CCardReader& reader) {
    CFrameDecoder decoder;
    decoder.AttachRecording(recording, &reader);
    const BYTE opened = decoder.OpenRecording(0);
    if (!Allowed(opened)) {
        return false;
    }
    // Refusing damaged input with an allowed code is a valid answer, so it passes; only 1 leads on
    // to playback.
    if (opened != 1) {
        return true;
    }
    const long long frames = decoder.GetFrameCount();
    bool sound = true;
    auto inside = [frames](long long i) { return i >= 0 && i < std::max(frames, 1LL); };
    std::vector<BYTE> audio(CFrameDecoder::kMaxFrameBytes);
    for (long long k = 0; k < std::min(frames, kSteps) && sound; ++k) {
        // The calls work on i and a, not on k, so an index they move is checked without disturbing
        // the count of steps.
        long long i = k;
        sound = Allowed(decoder.StepFrame(i, k % 2 == 0 ? 0x00 : 0x01)) && inside(i);
        long long a = i;
        const DWORD length = decoder.FindAudioFrame(a);
        sound = sound && inside(a);
        if (length != 0 && length != CFrameDecoder::kNone) {
            decoder.ReadAudioBlock(audio, a);
        }
    }
    for (int s = 0; s < kSeeks && sound && frames > 0; ++s) {
        // Ten frames give the targets 0, 1, 3, 5, 6 and 8, with the flags 0x01, 0x80, 0x01, 0x81,
        // 0x01 and 0x80.
        long long i = frames * s / kSeeks;
        const BYTE flags = static_cast<BYTE>(s % 2 == 0 ? 0x01 : 0x80 | (s % 3 == 0 ? 1 : 0));
        sound = Allowed(decoder.SeekFrame(i, flags)) && inside(i);
        // Mirrors the index the seek left, so an i inside the recording gives a j inside it: of
        // ten frames, 3 gives 6.
        const long long j = frames - 1 - i;
        sound = sound && Allowed(decoder.LoadFrameBlockIndexed(j)) &&
                Allowed(decoder.LoadFrameBlockForTiles(j)) && Allowed(decoder.LoadFrameBlockForExport(j)) &&
                Allowed(decoder.GetExportFrame(j, s % 5));
        decoder.LoadFrameBlock(j);
    }
    decoder.Close();
    return sound;
}

// The complete index of the recording, as reports and backups build it.
bool ExerciseCompleteIndex(const CQLRecList& recording, CCardReader& reader) {
    CFrameDecoder decoder;
    decoder.AttachRecording(recording, &reader);
    const BYTE indexed = decoder.IndexRecordingData(0);
    if (!Allowed(indexed)) {
        return false;
    }
    const std::size_t frames = decoder.GetFrameCount();
    const bool sized = decoder.GetSpeedRaw().size() == frames && decoder.GetTexts10().size() == frames;
    for (long long i = 0; i < static_cast<long long>(frames); ++i) {
        const WORD area = decoder.GetFrameArea(i);
        if (area != CFrameDecoder::kNoArea && area >= decoder.GetAreaCount()) {
            return false;
        }
    }
    // The list sizes count only when indexing returned 1; the area check above holds for every
    // allowed code.
    return sized || indexed != 1;
}

// The card's logs played as one sequence: built, every record read again and the first frames of
// each camera fetched.
bool ExercisePlaySequence(CRawCardData& content) {
    CPlaySequence sequence;
    const std::vector<BYTE> flags(static_cast<std::size_t>(content.GetLogList().GetSize()), 1);
    WORD count = 0;
    const BYTE built = content.OpenSelectedLogs(sequence, flags, count, 0);
    if (!Allowed(built)) {
        return false;
    }
    if (built != 1) {
        return true;
    }
    const long long indexes = sequence.GetCount();
    for (long long i = 0; i < std::min(indexes, kSteps); ++i) {
        sequence.ReadFrameRecord(i);
        for (BYTE row = 0; row <= sequence.GetChannelCount(); ++row) {
            sequence.GetCameraPicture(i, row);
            sequence.GetCameraJpeg(i, row);
        }
    }
    // The start asked for one past the last segment is the end of the sequence: segments of 3 and
    // 4 records must give 7.
    return sequence.GetSegmentStart(sequence.GetSegmentCount()) == indexes;
}

} // namespace

bool ExerciseFrameDecoder(CRawCardData& content, CCardReader& reader) {
    bool sound = ExercisePlaySequence(content);
    for (const CUnitArray<CQLRecList>* list : {&content.GetNormalList(), &content.GetEventList()}) {
        for (int r = 0; r < std::min(list->GetSize(), kRecordings) && sound; ++r) {
            sound =
                ExerciseRecording(list->GetAt(r), reader) && ExerciseCompleteIndex(list->GetAt(r), reader);
        }
    }
    return sound;
}

} // namespace fuzzing
