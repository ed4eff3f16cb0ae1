// What the frame decoder's fuzz target does with each recording of a loaded card: open it, step
// through its first frames, seek to frames across it, fetch its blocks for the texts and the
// tiles, and read both cameras' pictures and the sound, as playback, stills and conversion do;
// and build its complete index, as reports and backups do. The card's logs are played as one
// continuous sequence.
#pragma once

class CCardReader;
class CRawCardData;

namespace fuzzing {

// True when every operation kept its promises (a result code it may give, indexes inside the
// recording); a crash, a hang or a wild allocation is the sanitizers' and libFuzzer's to catch.
bool ExerciseFrameDecoder(CRawCardData& content, CCardReader& reader);

} // namespace fuzzing
