// What CPlayData serves the converters, printing, backup and reports while playback is stopped:
// a frame's values and texts with the event text that places the frame before or after its
// event, the pictures of every camera in the form they write (JPEG or stored bytes, or bitmaps),
// and JPEG stills of pictures they composed.
#include "playback/play_data.h"
#include "records/event_labels.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>

namespace {

// For this value of m_nModel, FormatEventText writes a trigger number where other models get the
// label of external trigger 1.
constexpr std::int32_t kNumberedLabelModel = 22;
// Placement of a frame in its event (bits of the frame's event word).
constexpr DWORD kPlacementBits = 0xC0;
constexpr DWORD kBeforeEvent = 0x80;
constexpr DWORD kAfterEvent = 0x40;
// Trigger bits that make a frame after the event name its triggers.
constexpr DWORD kNamedTriggerBits = 0xB27;
constexpr DWORD kExternalTrigger1 = 0x100;

// The decoder's answer as the export operations hand it on: its own 0, 1, 2 and 4, and 1 for
// anything else.
int ExportResult(int answer) {
    return answer == 0 || answer == 1 || answer == 2 || answer == 4 ? answer : 1;
}

} // namespace

// Turns an event word into its caption. 0x80 alone gives the "before" text; 0x40 alone gives
// nothing, as no named trigger goes with it; 0x140 gives the "after" text, followed on models
// other than kNumberedLabelModel by the label of external trigger 1. A word without placement bits
// gives an empty text whatever its triggers are.
CString CPlayData::FormatEventText(DWORD word) const {
    const DWORD placement = word & kPlacementBits;
    if (word == 0 || placement == 0) {
        return CString();
    }
    if (placement == kBeforeEvent) {
        return CString::FromUtf8("イベント前");
    }
    // 0x48 ends here, because 0x08 is not among the named bits. A word with both placement bits
    // set equals neither constant and goes on to the "after" text even without a trigger.
    if (placement == kAfterEvent && (word & kNamedTriggerBits) == 0) {
        return CString();
    }
    CString text = CString::FromUtf8("イベント後");
    // The first label follows the "after" text directly; the comma goes only between labels.
    bool first = true;
    const auto append = [&](const CString& label) {
        if (!first) {
            text += ", ";
        }
        text += label;
        first = false;
    };
    // The placement bits are not triggers here, and external trigger 1 is named last.
    for (const EventTriggerName& name : EventTriggerNames()) {
        if ((word & name.bit) != 0 && (name.bit & kPlacementBits) == 0 && name.bit != kExternalTrigger1) {
            append("[" + name.name + "]");
        }
    }
    if (m_nModel == kNumberedLabelModel) {
        if ((word & kNumberedTriggerBit) != 0) {
            append(CStringFormat("[%d]", TriggerNumberOf(word)));
        }
    } else if ((word & kExternalTrigger1) != 0) {
        append(CString::FromUtf8("[外部トリガ1]"));
    }
    return text;
}

// Folds a cancelled or aborted load into false; a caller that must tell these from a failed read
// uses UpdateFrameTextsResult.
bool CPlayData::UpdateFrameTexts(DWORD index, BYTE type) {
    return UpdateFrameTextsResult(index, type) == 1;
}

// Answers 1 when values and event text were replaced, 0 on failure, and kResultCancelled or
// kResultAborted when a raw load ended that way. Everything is collected in locals first, so a
// failed read leaves the previous frame's values and text in place.
int CPlayData::UpdateFrameTextsResult(DWORD index, BYTE type) {
    if (index >= m_nFrameCount) {
        return 0;
    }
    FrameValues values;
    DWORD word = 0;
    if (IsRawRecording(type)) {
        if (const int loaded = m_decoder.LoadFrameBlockIndexed(index); loaded != 1) {
            return loaded == kResultCancelled || loaded == kResultAborted ? loaded : 0;
        }
        if (!RawValues(m_decoder.GetBlock(), values)) {
            return 0;
        }
        // Read after the load above, so that the flags belong to this frame's area.
        word = m_decoder.GetAreaEventFlags();
    } else if (IsFileRecording(type)) {
        if (!FileValues(index, values)) {
            return 0;
        }
        // The frame's picture size follows its header.
        m_fileRecReader.OpenDecoder();
    } else if (!ReadValues(index, type, values)) {
        return 0;
    }
    ApplyValues(values, type, ValueUpdate::Full);
    // Only a raw recording has set word; for the other types it is still 0, which empties the
    // event text left by an earlier frame.
    m_strEventText = FormatEventText(word);
    return 1;
}

// A raw recording needs only its index entry, and the decoder's answer is handed on unchanged. The
// other types have no such step and go through the full text update, which also replaces the
// current values.
int CPlayData::LocateStoredFrame(DWORD index, BYTE type) {
    if (index >= m_nFrameCount) {
        return 0;
    }
    if (IsRawRecording(type)) {
        return m_decoder.IndexFrame(index);
    }
    return UpdateFrameTexts(index, type) ? 1 : 0;
}

// An event recording gives the low 16 bits of the current flags. The other two raw recording types
// put the low byte of the area's header id above the low byte of the flags: id 0x1203 and flags
// 0x0045 give 0x0345. The flags are those the decoder holds now, and the index only picks the
// area, so the frame should be loaded first.
WORD CPlayData::GetFrameAreaWord(DWORD index, BYTE type) const {
    const auto current = static_cast<WORD>(m_decoder.GetAreaEventFlags() & 0xFFFF);
    if (type == kTypeRawEvent) {
        return current;
    }
    if (type != kTypeRawExtract && type != kTypeRawNormal) {
        return 0;
    }
    const WORD area = m_decoder.GetFrameArea(index);
    if (area >= m_decoder.GetAreaCount()) {
        // With no such area there is no id to add, and the high byte stays 0.
        return static_cast<WORD>(current & 0xFF);
    }
    const DWORD id = m_decoder.GetArea(area).GetStartHeader().GetHeaderId();
    return static_cast<WORD>((id & 0xFF) << 8 | (current & 0xFF));
}

// Replaces the sensor values as UpdateFrameTextsResult does but leaves m_strEventText alone, so a
// caption must be refreshed separately.
bool CPlayData::UpdateSensorValuesForExport(DWORD index, BYTE type) {
    if (index >= m_nFrameCount) {
        return false;
    }
    FrameValues values;
    if (IsRawRecording(type)) {
        if (m_decoder.LoadFrameBlockForExport(index) == 0 || !RawValues(m_decoder.GetBlock(), values)) {
            return false;
        }
    } else if (!ReadValues(index, type, values)) {
        return false;
    }
    ApplyValues(values, type, ValueUpdate::Full);
    return true;
}

// Takes the decoder's main output over into the main picture, or into a slot when intoSlot is set.
// It reads what the last decode left behind, so it has to follow that decode before the decoder
// moves on.
void CPlayData::TakeExportMain(BYTE slot, bool bitmap, bool intoSlot) {
    const DWORD size = m_decoder.GetMainDataSize();
    // Only H.264 output can be a bitmap here: for a JPEG recording the flag is ignored and the
    // stored bytes are taken. A bitmap has the decoder's picture size, stored bytes the
    // recording's frame size.
    const bool pixels = bitmap && m_nVideoKind == CFrameDecoder::kCodecH264;
    const int width = pixels ? m_decoder.GetMainPictureWidth() : static_cast<int>(m_nFrameWidth);
    const int height = pixels ? m_decoder.GetMainPictureHeight() : static_cast<int>(m_nFrameHeight);
    if (intoSlot) {
        Slot& target = m_slots[slot % kSlotCount];
        // Both 0 and kNone mean that there is no picture; clearing the slot keeps the previous
        // frame from passing for this one.
        if (size == 0 || size == CFrameDecoder::kNone) {
            ClearSlot(slot);
            return;
        }
        if (pixels) {
            SetSubPictureDirect(m_decoder.GetMainData(), slot, width, height);
            target.dataSize = size;
        } else {
            SetSubData(slot, m_decoder.GetMainData(), width, height);
        }
        target.width = static_cast<DWORD>(width);
        target.height = static_cast<DWORD>(height);
        return;
    }
    if (size == 0 || size == CFrameDecoder::kNone) {
        m_main.Clear();
        m_nMainJpegSize = 0;
        return;
    }
    // The display size follows the recording even when the bitmap below has another size.
    m_nDispWidth = m_nFrameWidth;
    m_nDispHeight = m_nFrameHeight;
    if (pixels) {
        SetMainPicture(m_decoder.GetMainData(), width, height);
        m_nMainJpegSize = size;
    } else {
        SetMainData(m_decoder.GetMainData(), width, height);
    }
}

// Does for a second camera's slot what TakeExportMain does for the main picture. The decoder has
// one sub output, so calls for several slots take the same picture.
void CPlayData::TakeExportSub(BYTE slot, bool bitmap) {
    Slot& target = m_slots[slot % kSlotCount];
    const DWORD size = m_decoder.GetSubDataSize();
    if (size == 0 || size == CFrameDecoder::kNone) {
        // The old picture object stays in the slot; a dataSize of 0 is what marks it as empty, so
        // readers must test the size.
        target.dataSize = 0;
        return;
    }
    const bool pixels = bitmap && m_nVideoKind == CFrameDecoder::kCodecH264;
    const int width = pixels ? m_decoder.GetSubPictureWidth() : static_cast<int>(m_nSubFrameWidth);
    const int height = pixels ? m_decoder.GetSubPictureHeight() : static_cast<int>(m_nSubFrameHeight);
    if (pixels) {
        SetSubPictureDirect(m_decoder.GetSubData(), slot, width, height);
        target.dataSize = size;
    } else {
        SetSubData(slot, m_decoder.GetSubData(), width, height);
    }
    target.width = static_cast<DWORD>(width);
    target.height = static_cast<DWORD>(height);
}

// Bit 0 of the mask asks for a bitmap of the main picture, bit 1 for slot 0, bit 2 for slot 1 and
// so on; a clear bit asks for the stored bytes. Mask 2 gives the main picture as bytes and slot 0
// as a bitmap, since 2 >> 1 & 1 is 1.
void CPlayData::TakeExportPictures(BYTE mask) {
    TakeExportMain(0, (mask & 0x01) != 0, false);
    for (BYTE slot = 0; slot < m_nChannelCount; ++slot) {
        TakeExportSub(slot, (mask >> (slot + 1) & 1) != 0);
    }
}

// Decodes a frame by stepping the decoder, for callers that go through the frames in order. The
// form doubles as the bitmap mask of TakeExportPictures: 1 makes the main picture a bitmap, 2 the
// second camera's, 3 both and 0 neither. The decoder calls chosen below must therefore leave
// output that fits those bits.
int CPlayData::DecodeFrameForExport(DWORD index, BYTE type, BYTE form) {
    if (index >= m_nFrameCount) {
        return 0;
    }
    if (IsFileRecording(type)) {
        TakeFileFrame(m_fileRecReader.ReadNextFrame(static_cast<int>(index)));
        return 1;
    }
    if (!IsRawRecording(type)) {
        return 0;
    }
    const bool channels = m_decoder.GetSubChannels() != 0;
    const BYTE mask = m_decoder.GetChannelMask();
    int answer = 0;
    if (m_nVideoKind == CFrameDecoder::kCodecJpeg) {
        answer = m_decoder.ReadBothJpegForExport(index);
    } else if (m_nVideoKind != CFrameDecoder::kCodecH264) {
        return 0;
    } else if (form == 1) {
        // The main picture whether or not the second camera's decodes: the card may give the one
        // where it could not give the other.
        if ((mask & 0x02) != 0) {
            // Any other answer of the second camera, 0 included, is dropped, and the main
            // picture's answer decides the result.
            if (const int sub = m_decoder.StepSubJpeg(index); sub == kResultCancelled || sub == kResultAborted) {
                return sub;
            }
        }
        answer = m_decoder.StepMainPicture(index, m_decoder.GetWidth(), m_decoder.GetHeight());
    } else if (form == 2) {
        if ((mask & 0x01) != 0) {
            // With both cameras present the second is stepped only after the main JPEG succeeded.
            // With neither bit set the answer stays 0.
            answer = m_decoder.StepMainJpeg(index);
            if (answer == 1 && (mask & 0x02) != 0) {
                answer = m_decoder.StepSubPicture(index, m_decoder.GetSubWidth(), m_decoder.GetSubHeight());
            }
        } else if ((mask & 0x02) != 0) {
            answer = m_decoder.StepSubPicture(index, m_decoder.GetSubWidth(), m_decoder.GetSubHeight());
        }
    } else if (form == 3) {
        answer = channels ? m_decoder.StepBothNativePictures(index)
                          : m_decoder.StepMainPicture(index, m_decoder.GetWidth(), m_decoder.GetHeight());
    } else {
        answer = channels ? m_decoder.StepBothJpeg(index) : m_decoder.StepMainJpeg(index);
    }
    // An answer of 0 also goes on to the pictures, so that empty decoder output clears them; any
    // other answer leaves the previous frame's pictures untouched.
    if (answer != 0 && answer != 1) {
        return ExportResult(answer);
    }
    TakeExportPictures(form);
    return answer;
}

// Answers 1 in two ways: with picture set, the caller reads the decoder's own frame and m_main is
// not updated; with picture null, the result is in the main picture or, for the other recordings,
// wherever the function called below put it. A caller must test picture before it looks at m_main.
// The frame is lent, not copied, so it must be used before the next decode.
int CPlayData::DecodeFramePictureForExport(DWORD index, BYTE type, const AVFrame*& picture, bool seek) {
    picture = nullptr;
    // A second camera goes with its JPEG as form 1 has it.
    if (index >= m_nFrameCount || !IsRawRecording(type) || m_nVideoKind != CFrameDecoder::kCodecH264 ||
        (m_decoder.GetChannelMask() & 0x02) != 0) {
        return seek ? DecodeFrameAllCamerasForExport(index, type, 1) : DecodeFrameForExport(index, type, 1);
    }
    const int answer = seek ? m_decoder.SeekMainDecoded(index) : m_decoder.StepMainDecoded(index);
    if (answer != 1) {
        if (answer != 0) {
            return ExportResult(answer);
        }
        TakeExportPictures(1);
        return 0;
    }
    // The frame is lent only when it has the recording's exact size and is planar 4:2:0. A
    // 1280x720 frame in a 1920x1080 recording, or one in another pixel format, is converted
    // instead.
    const AVFrame* decoded = m_decoder.GetMainDecodedPicture();
    const int width = m_decoder.GetWidth();
    const int height = m_decoder.GetHeight();
    if (decoded != nullptr && decoded->width == width && decoded->height == height &&
        (decoded->format == AV_PIX_FMT_YUV420P || decoded->format == AV_PIX_FMT_YUVJ420P)) {
        picture = decoded;
        return 1;
    }
    // The conversion has to come before TakeExportPictures, which takes over whatever main output
    // the decoder then holds.
    const int converted = m_decoder.ConvertMainPicture(width, height) ? 1 : 0;
    TakeExportPictures(1);
    return converted;
}

// Goes to the frame by its index, where DecodeFrameForExport steps, and so suits frames taken out
// of order. The mask has the meaning given at TakeExportPictures, and answers are treated as they
// are there: 0 and 1 refresh the pictures, others do not.
int CPlayData::DecodeFrameAllCamerasForExport(DWORD index, BYTE type, BYTE mask) {
    if (index >= m_nFrameCount) {
        return 0;
    }
    if (IsFileRecording(type)) {
        TakeFileFrame(m_fileRecReader.ReadFrameAt(static_cast<int>(index)));
        return 1;
    }
    if (!IsRawRecording(type)) {
        return 0;
    }
    const int answer = m_decoder.GetExportFrame(index, mask);
    if (answer != 0 && answer != 1) {
        return ExportResult(answer);
    }
    TakeExportPictures(mask);
    return answer;
}

// Puts one frame into a pair of slots, so that several frames can be held at once for a page: the
// main camera in slot, the second camera half the slots further on. Slot 3 pairs with slot 11,
// which is why slot must lie in the lower half.
int CPlayData::DecodeCameraFrameForPrint(DWORD index, BYTE slot, BYTE type, BYTE mask) {
    if (index >= m_nFrameCount || slot >= kSlotCount / 2) {
        return 0;
    }
    if (IsFileRecording(type)) {
        if (m_fileRecReader.ReadFrameAt(static_cast<int>(index))) {
            SetSubData(slot, m_fileRecReader.GetFrameBuffer(), m_fileRecReader.GetWidth(),
                       m_fileRecReader.GetHeight());
        }
        return 1;
    }
    if (!IsRawRecording(type)) {
        return 0;
    }
    const int answer = m_decoder.GetExportFrame(index, mask);
    if (answer != 0 && answer != 1) {
        return ExportResult(answer);
    }
    TakeExportMain(slot, (mask & 0x01) != 0, true);
    // Every further channel shows the second camera's picture in the slot eight on.
    for (BYTE channel = 0; channel < m_nChannelCount; ++channel) {
        // The target does not depend on the channel: with two further channels the slot is written
        // twice, and the last one's mask bit decides its form.
        TakeExportSub(static_cast<BYTE>(slot + kSlotCount / 2), (mask >> (channel + 1) & 1) != 0);
    }
    return answer;
}

// Reads a frame's stored data without decoding it. For a raw recording the bytes stay in the
// decoder, where GetStoredFrameBytes lends them out and DecodeFrameJpeg copies them into the
// pictures; a file-layout frame is taken into the pictures at once.
int CPlayData::ReadStoredFrames(DWORD index, BYTE type) {
    if (index >= m_nFrameCount) {
        return 0;
    }
    if (IsFileRecording(type)) {
        TakeFileFrame(m_fileRecReader.ReadNextFrame(static_cast<int>(index)));
        m_bStoredKey = true; // JPEG pictures
        return 1;
    }
    if (!IsRawRecording(type)) {
        return 0;
    }
    int answer = 0;
    if (m_nVideoKind == CFrameDecoder::kCodecJpeg) {
        answer = m_decoder.ReadMainJpeg(index);
    } else if (m_nVideoKind == CFrameDecoder::kCodecH264) {
        answer = m_decoder.ReadFrameBlocks(index);
    }
    // Every slot is emptied, not just those in use, so that no size from an earlier frame outlives
    // a failed read.
    if (answer == 0) {
        m_main.Clear();
        m_nMainJpegSize = 0;
        for (BYTE slot = 0; slot < kSlotCount; ++slot) {
            m_slots[slot].dataSize = 0;
        }
        return 0;
    }
    if (answer != 1) {
        return ExportResult(answer);
    }
    // These must be set before DecodeFrameJpeg takes the main picture, because TakeExportMain
    // gives stored bytes this size.
    m_nFrameWidth = static_cast<DWORD>(m_decoder.GetWidth());
    m_nFrameHeight = static_cast<DWORD>(m_decoder.GetHeight());
    m_bStoredKey = m_decoder.IsMainStoredKey();
    for (BYTE slot = 0; slot < m_nChannelCount; ++slot) {
        // The decoder keeps a single key flag for the second camera, so all further channels share
        // it.
        m_slots[slot].storedKey = m_decoder.IsSubStoredKey();
    }
    return 1;
}

int CPlayData::DecodeFrameJpeg(DWORD index, BYTE type) {
    const int answer = ReadStoredFrames(index, type);
    // A file-layout frame is already in the pictures by now; only a raw one still has to be copied
    // out of the decoder.
    if (answer == 1 && IsRawRecording(type)) {
        TakeExportMain(0, false, false);
        for (BYTE slot = 0; slot < m_nChannelCount; ++slot) {
            TakeExportSub(slot, false);
        }
    }
    return answer;
}

// Camera 0 is the main one, and every other number asks for the second camera. Recordings other
// than raw H.264 give 0, as a JPEG picture does not depend on an earlier one.
WORD CPlayData::GetStoredKeyDistance(DWORD index, BYTE type, int camera) const {
    if (!IsRawRecording(type) || m_nVideoKind != CFrameDecoder::kCodecH264) {
        return 0;
    }
    return camera == 0 ? m_decoder.GetKeyDistance(index) : m_decoder.GetSubKeyDistance(index);
}

// Lends the bytes of the frame read last, so ReadStoredFrames or DecodeFrameJpeg must come first.
// Camera 0 is the main picture and 1 is slot 0; a number above m_nChannelCount gives an empty
// span. For a raw recording the span points into the decoder and must be used before its next
// read.
std::span<const BYTE> CPlayData::GetStoredFrameBytes(BYTE type, int camera) const {
    if (camera < 0 || camera > m_nChannelCount) {
        return {};
    }
    if (IsRawRecording(type)) {
        // The decoder's own buffer, as DecodeFrameJpeg would copy it into the pictures.
        const DWORD size = camera == 0 ? m_decoder.GetMainDataSize() : m_decoder.GetSubDataSize();
        if (size == 0 || size == CFrameDecoder::kNone) {
            return {};
        }
        return camera == 0 ? m_decoder.GetMainData() : m_decoder.GetSubData();
    }
    // A file-layout frame is in the main picture (the slots hold the other cameras' pictures).
    const auto slot = static_cast<BYTE>(camera - 1);
    // For camera 0 the cast above wraps to 255; that value is never used, because both choices
    // test the camera first.
    const std::shared_ptr<const CFramePicture> picture =
        camera == 0 ? m_main.Get() : m_slots[slot].picture.Get();
    const DWORD size = camera == 0 ? m_nMainJpegSize : m_slots[slot].dataSize;
    // A bitmap holds pixels, not stored bytes, and a size beyond the buffer would break the
    // precondition of first() below.
    if (!picture || picture->IsBitmap() || size > picture->GetBytes().size()) {
        return {};
    }
    // The slot keeps the picture published until the next frame is read.
    return picture->GetBytes().first(size);
}

// Encodes pixels composed by the caller and makes the still the new main picture, at the still's
// size and not the source's. On any result but 1 the main picture stays as it was.
int CPlayData::EncodeMainStill(BYTE type, std::span<const BYTE> pixels, int width, int height, int stillWidth,
                               int stillHeight) {
    if (!IsRawRecording(type)) {
        return 0;
    }
    const int result = m_decoder.EncodeStillMain(pixels, width, height, stillWidth, stillHeight);
    if (result == 1) {
        SetMainData(m_decoder.GetMainData(), stillWidth, stillHeight);
    }
    return result;
}

// Fixed to slot 0 and the sub encoder, and keeps the encoder's full answer, where EncodeSubStill
// reports only whether it was 1.
int CPlayData::EncodeFirstSubStill(BYTE type, std::span<const BYTE> pixels, int width, int height,
                                   int stillWidth, int stillHeight) {
    return EncodeIntoSlot(type, 0, true, pixels, width, height, stillWidth, stillHeight);
}

bool CPlayData::EncodeSubStill(BYTE type, BYTE slot, BYTE subEncoder, std::span<const BYTE> pixels, int width,
                               int height, int stillWidth, int stillHeight) {
    return EncodeIntoSlot(type, slot, subEncoder != 0, pixels, width, height, stillWidth, stillHeight) == 1;
}

// The encoder and the slot are chosen independently: the main encoder may fill any slot without
// touching m_main. The decoder's own output buffer is overwritten either way, so bytes lent by
// GetStoredFrameBytes must be used up before this call.
int CPlayData::EncodeIntoSlot(BYTE type, BYTE slot, bool subEncoder, std::span<const BYTE> pixels, int width,
                              int height, int stillWidth, int stillHeight) {
    if (!IsRawRecording(type) || slot >= kSlotCount) {
        return 0;
    }
    const int result = subEncoder ? m_decoder.EncodeStillSub(pixels, width, height, stillWidth, stillHeight)
                                  : m_decoder.EncodeStillMain(pixels, width, height, stillWidth, stillHeight);
    if (result == 1) {
        // The still is read back from the output of the encoder that made it; the other buffer
        // would hold an unrelated picture.
        SetSubData(slot, subEncoder ? m_decoder.GetSubData() : m_decoder.GetMainData(), stillWidth,
                   stillHeight);
        m_slots[slot].width = static_cast<DWORD>(stillWidth);
        m_slots[slot].height = static_cast<DWORD>(stillHeight);
    }
    return result;
}

// The labels describe the frame the decoder holds, whatever index is passed, so that frame has to
// be loaded first.
CString CPlayData::GetFrameEventCaption(BYTE type, DWORD) const {
    return IsRawRecording(type) ? m_decoder.FormatFrameEventLabels(m_nModel) : CString();
}

// Gives the slots the recording's picture sizes again after stills or bitmaps of other sizes. For
// a raw recording the lower half takes the main camera's size and the upper half the second
// camera's, matching the pairs of DecodeCameraFrameForPrint. Other types than raw and file
// recordings change nothing, and the answer is still true.
bool CPlayData::ResetSlotPictureSizes(BYTE type) {
    const auto setSlots = [this](int first, int last, int width, int height) {
        for (int slot = first; slot <= last; ++slot) {
            // A negative size becomes 0 before the cast; -1 would otherwise turn into 4294967295.
            m_slots[slot].width = static_cast<DWORD>(std::max(width, 0));
            m_slots[slot].height = static_cast<DWORD>(std::max(height, 0));
        }
    };
    if (IsRawRecording(type)) {
        m_nDispWidth = static_cast<DWORD>(std::max(m_decoder.GetWidth(), 0));
        m_nDispHeight = static_cast<DWORD>(std::max(m_decoder.GetHeight(), 0));
        setSlots(0, kSlotCount / 2 - 1, m_decoder.GetWidth(), m_decoder.GetHeight());
        // Without a second camera the upper half keeps the sizes it had.
        if (m_nChannelCount != 0) {
            setSlots(kSlotCount / 2, kSlotCount - 1, m_decoder.GetSubWidth(), m_decoder.GetSubHeight());
        }
    } else if (IsFileRecording(type)) {
        m_nDispWidth = static_cast<DWORD>(std::max(m_fileRecReader.GetWidth(), 0));
        m_nDispHeight = static_cast<DWORD>(std::max(m_fileRecReader.GetHeight(), 0));
        setSlots(0, kSlotCount - 1, m_fileRecReader.GetWidth(), m_fileRecReader.GetHeight());
    }
    return true;
}
