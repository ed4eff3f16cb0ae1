// CFrameDecoder: the frame getters that the data model and the fetch call for a frame's pictures
// (stored JPEG bytes, or H.264 decoded to packed BGR or re-encoded as JPEG, for one camera or both;
// both cameras decode at once, the second on a short-lived worker), and the readers of a frame's
// stored data and sound.
#include "loading/card_reader.h"
#include "platform/core/app_messages.h"
#include "playback/frame_decoder.h"
#include "playback/frame_unit.h"

#include <algorithm>
#include <array>

namespace {

// Frames a seek looks back for a second-camera picture to show.
constexpr long long kSubLookBack = 32;
// The frame block's byte that tells how the frame was coded.
constexpr std::size_t kFrameKindByte = 9;

} // namespace

// The height follows the native proportions in whole numbers: 1920 by 1080 with code 1 becomes 640
// by 360. A native width of 0 would divide by zero, so the native height is then used as it is.
void CFrameDecoder::CameraSize(bool sub, BYTE widthCode, int& width, int& height) const {
    const int nativeWidth = sub ? m_nSubWidth : m_nWidth;
    const int nativeHeight = sub ? m_nSubHeight : m_nHeight;
    width = widthCode == 0 ? nativeWidth : widthCode == 1 ? 640 : widthCode == 2 ? 320 : 160;
    height = nativeWidth > 0 ? nativeHeight * width / nativeWidth : nativeHeight;
}

// Reads the stored picture into the camera's buffer. dataSize tells others whether a picture is
// there: it is cleared before the read and set at the end, so a failed read leaves 0. A frame that
// is not present returns before that and keeps the previous picture, so callers that do not want
// it clear dataSize themselves.
int CFrameDecoder::ReadStoredJpeg(bool sub, long long i, bool cancelChecks) {
    Camera& camera = sub ? m_sub : m_main;
    if (!Present(sub, i)) {
        return 0;
    }
    camera.dataSize = 0;
    if (cancelChecks) {
        // The poll's own code is returned, which lets the caller tell a cancel from a failed read.
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return poll;
        }
    }
    const WORD a = GetFrameArea(i);
    const DWORD sector = Cam(sub).lba.Get(i, kNone);
    const DWORD length = Cam(sub).size.Get(i);
    if (!ValidArea(a) || !SelectArea(a, sector)) {
        return 0;
    }
    const DWORD sectors = SectorsFor(length);
    // The buffer is sized in whole sectors because the read works in sectors, while dataSize later
    // gets the exact length.
    camera.data.resize(std::size_t{sectors} * kCardSectorSize);
    const AreaIdentity id = Identity(a);
    // The sector number is widened before the multiplication, since the byte position can exceed
    // 32 bits. The + 1 passes over the frame block.
    if (!ReadOwnSectors(false, camera.data, (std::uint64_t{sector} + 1) * kCardSectorSize, sectors, id)) {
        return 0;
    }
    // The frame's kind from its block: 1 a JPEG picture, 2 an H.264 key frame, 3 a frame that
    // needs those before it. A block that cannot be read leaves the index's word.
    std::array<BYTE, kCardSectorSize> head{};
    camera.storedKey = ReadOwnSector(head, sector, id)
                           ? head[kFrameKindByte] == 1 || head[kFrameKindByte] == 2
                           : Cam(sub).keyDist.Get(i, kNoKeyDistance) == 0;
    camera.dataSize = length;
    return 1;
}

int CFrameDecoder::ReadMainJpeg(long long i) {
    return ReadStoredJpeg(false, i, true);
}

// A cancel during the first read ends the call at once. After that a second-camera picture is
// enough for 1, and otherwise the first camera's result stands. m_sub.dataSize is not cleared
// here, so a frame without a second-camera picture leaves the earlier one in place.
int CFrameDecoder::ReadBothJpeg(long long i) {
    m_main.dataSize = 0;
    const int main = ReadStoredJpeg(false, i, true);
    if (main == kResultCancelled || main == kResultAborted) {
        return main;
    }
    const int sub = ReadStoredJpeg(true, i, true);
    return sub == 1 ? 1 : main;
}

// Clearing m_sub first means that a frame without a second-camera picture reports none instead of
// the earlier one.
int CFrameDecoder::ReadFrameBlocks(long long i) {
    m_sub.dataSize = 0;
    return ReadBothJpeg(i);
}

// Returns 1 whatever the reads gave, so the caller has to look at each camera's dataSize. There is
// no polling for a cancel in between.
int CFrameDecoder::ReadBothJpegForExport(long long i) {
    m_main.dataSize = 0;
    ReadStoredJpeg(false, i, false);
    if (m_nSubChannels != 0) {
        m_sub.dataSize = 0;
        ReadStoredJpeg(true, i, false);
    }
    return 1;
}

// Decoding comes first, and a result other than 1, such as a cancel, is passed on before any
// conversion to the asked size.
int CFrameDecoder::PictureChain(bool sub, bool seek, long long i, int width, int height) {
    if (const int decoded = DecodedChain(sub, seek, i); decoded != 1) {
        return decoded;
    }
    return Convert(sub ? m_sub : m_main, width, height) ? 1 : 0;
}

// Leaves the decoded picture in the camera without converting it. A step decodes the one frame at
// its indexed place, while a seek goes through SeekDecode, whose other results are handed back.
// Each failure clears dataSize so that an older picture is not taken for this one.
int CFrameDecoder::DecodedChain(bool sub, bool seek, long long i) {
    Camera& camera = sub ? m_sub : m_main;
    if (seek) {
        if (const int result = SeekDecode(camera, sub, i); result != 1) {
            camera.dataSize = 0;
            return result;
        }
    } else if (!DecodeAt(camera, sub, i, Cam(sub).lba.Get(i, kNone), Cam(sub).size.Get(i))) {
        camera.dataSize = 0;
        return 0;
    }
    // Brightening works on the decoded picture, so it has to come before the conversion or the
    // JPEG encoding.
    if (m_bBrighten && !Brighten(camera)) {
        camera.dataSize = 0;
        return 0;
    }
    return 1;
}

// Like DecodedChain, but ends with a JPEG encoding of the decoded picture.
int CFrameDecoder::JpegChain(bool sub, bool seek, long long i) {
    Camera& camera = sub ? m_sub : m_main;
    const DWORD sector = Cam(sub).lba.Get(i, kNone);
    const DWORD length = Cam(sub).size.Get(i);
    if (seek) {
        if (const int result = SeekDecode(camera, sub, i); result != 1) {
            camera.dataSize = 0;
            return result;
        }
    } else {
        // A skipped frame is no failure for a step: it returns 1 with an empty picture, and the
        // decoder is not called.
        if (sector == kNone && length == kNone) {
            camera.dataSize = 0;
            return 1;
        }
        if (!DecodeAt(camera, sub, i, sector, length)) {
            camera.dataSize = 0;
            return 0;
        }
    }
    if (m_bBrighten && !Brighten(camera)) {
        camera.dataSize = 0;
        return 0;
    }
    return EncodeJpeg(camera, length) ? 1 : 0;
}

// This and the short methods after it fix two choices: the first argument picks the camera, true
// being the second, and the next one picks seeking instead of stepping.
int CFrameDecoder::StepMainPicture(long long i, int width, int height) {
    return PictureChain(false, false, i, width, height);
}

int CFrameDecoder::StepMainDecoded(long long i) {
    return DecodedChain(false, false, i);
}

int CFrameDecoder::SeekMainDecoded(long long i) {
    return DecodedChain(false, true, i);
}

int CFrameDecoder::SeekMainPicture(long long i, int width, int height) {
    return PictureChain(false, true, i, width, height);
}

int CFrameDecoder::StepSubPicture(long long i, int width, int height) {
    return PictureChain(true, false, i, width, height);
}

int CFrameDecoder::SeekSubPicture(long long i, int width, int height) {
    return PictureChain(true, true, i, width, height);
}

int CFrameDecoder::StepMainJpeg(long long i) {
    return JpegChain(false, false, i);
}

int CFrameDecoder::SeekMainJpeg(long long i) {
    return JpegChain(false, true, i);
}

int CFrameDecoder::StepSubJpeg(long long i) {
    return JpegChain(true, false, i);
}

int CFrameDecoder::SeekSubJpeg(long long i) {
    return JpegChain(true, true, i);
}

// The single results are dropped, and success means that both cameras hold data at the end.
int CFrameDecoder::StepBothNativePictures(long long i) {
    StepMainPicture(i, m_nWidth, m_nHeight);
    if ((m_nChannelMask & 0x02) != 0) {
        StepSubPicture(i, m_nSubWidth, m_nSubHeight);
    }
    return m_main.dataSize != 0 && m_sub.dataSize != 0 ? 1 : 0;
}

int CFrameDecoder::SeekBothNativePictures(long long i) {
    const int main = SeekMainPicture(i, m_nWidth, m_nHeight);
    // A cancel or abort ends the call before the second camera starts. An ordinary failure goes
    // on, and the final test on both sizes reports it.
    if (main == kResultCancelled || main == kResultAborted) {
        return main;
    }
    if ((m_nChannelMask & 0x02) != 0) {
        SeekSubPicture(i, m_nSubWidth, m_nSubHeight);
    }
    return m_main.dataSize != 0 && m_sub.dataSize != 0 ? 1 : 0;
}

int CFrameDecoder::StepBothJpeg(long long i) {
    const int main = StepMainJpeg(i);
    if (main == kResultCancelled || main == kResultAborted) {
        return main;
    }
    // At a lower rate a frame may have no second-camera block. The camera then keeps its last
    // picture and size, so the call can still return 1.
    if (Present(true, i)) {
        StepSubJpeg(i);
    }
    return m_main.dataSize != 0 && m_sub.dataSize != 0 ? 1 : 0;
}

int CFrameDecoder::SeekBothJpeg(long long i) {
    const int main = SeekMainJpeg(i);
    if (main == kResultCancelled || main == kResultAborted) {
        return main;
    }
    if ((m_nChannelMask & 0x02) != 0) {
        SeekSubJpeg(i);
    }
    return m_main.dataSize != 0 && m_sub.dataSize != 0 ? 1 : 0;
}

// Decodes the second camera on a worker thread and the first on the calling thread, then joins and
// combines the results. While the worker runs it works on m_sub and this thread on m_main, so
// neither may touch the other's camera before the join.
int CFrameDecoder::BothPictures(bool seek, long long i, BYTE flags) {
    std::unique_ptr<CWinThread> worker;
    bool subRan = false;
    if ((m_nChannelMask & 0x02) != 0 && m_pSubSize) {
        long long request = i;
        // Bit 0x40 is set when flag 0x02 is clear, and bit 0x10 when flag 0x10 is set without
        // 0x08. Flags 0x12 therefore give 0x10, and flags 0 give 0x40.
        m_nSubPictureFlags =
            static_cast<BYTE>(((flags & 0x02) != 0 ? 0 : 0x40) | ((flags & 0x18) == 0x10 ? 0x10 : 0));
        // A seek may land on a frame that has a first-camera picture but no second-camera one. The
        // nearest earlier second-camera frame is then shown: for i = 100 the search runs from 99
        // down to 68, for i = 10 down to 0. If none is found, request stays -1 and the second
        // picture is cleared.
        if (seek && m_pFrameLba.Get(i, kNone) != kNone && m_pSubLba.Get(i, kNone) == kNone) {
            request = -1;
            for (long long k = i - 1; k >= std::max(i - kSubLookBack, 0LL); --k) {
                if (Present(true, k)) {
                    request = k;
                    break;
                }
            }
        }
        m_nSubRequest = request;
        if (request >= 0 && (seek || Present(true, request))) {
            const BYTE pictureFlags = m_nSubPictureFlags & 0x54;
            // Value 0x10 gives a width of 640, values with 0x40 the native width and the rest 320.
            // Fetch flags 0x12, 0 and 0x02 lead to these three in turn.
            const BYTE widthCode = pictureFlags == 0x10                             ? 1
                                   : (pictureFlags == 0x40 || pictureFlags == 0x50) ? 0
                                                                                    : 2;
            int width = 0;
            int height = 0;
            CameraSize(true, widthCode, width, height);
            worker = std::make_unique<CWinThread>();
            // Request and size are captured by value, so the worker does not depend on this
            // function's locals. If the thread does not start, subRan stays false and whatever
            // m_sub still holds is not counted as produced.
            subRan = worker->Create([this, seek, request, width, height] {
                const WORD area = GetFrameArea(request);
                int result = 0;
                if (seek) {
                    result = SeekSubPicture(request, width, height);
                } else if (ValidArea(area) && Present(true, request)) {
                    result = StepSubPicture(request, width, height);
                }
                // The thread's return value carries nothing. A cleared dataSize is how the failure
                // reaches the calling thread.
                if (result != 1) {
                    m_sub.dataSize = 0;
                }
                return UINT{0};
            });
        } else if (seek) {
            m_sub.dataSize = 0;
        } else if (m_nRateRatio <= 1 && request >= 0 && m_pSubSize.Get(request) != kNone) {
            // At the first camera's rate every frame has a second-camera frame unless the recorder
            // skipped it: this one the index does not place yet. The camera's decoder misses it,
            // so its next step starts again from a key frame rather than decoding on top of the
            // frame before, as after a step that fails to decode. The picture shown stays the one
            // before. (At a lower rate a frame without a place may simply have none.)
            m_sub.chainBroken = true;
        }
    }
    int main = 0;
    if (seek) {
        main = SeekDecode(m_main, false, i);
    } else {
        // DecodeAt gives a yes or no, turned into 1 or 0 here, while SeekDecode may also return
        // other codes that a seek passes on.
        main = DecodeAt(m_main, false, i, m_pFrameLba.Get(i, kNone), m_pFrameSize.Get(i)) ? 1 : 0;
    }
    if (main == 1 && m_bBrighten && !Brighten(m_main)) {
        main = 0;
    }
    if (main == 1) {
        int width = 0;
        int height = 0;
        // Without flag 0x01 the picture keeps its native size. For a 1920 by 1080 camera, flags
        // 0x01 give 640 by 360 and flags 0x11 give 320 by 180.
        CameraSize(false, (flags & 0x01) == 0 ? 0 : (flags & 0x10) != 0 ? 2 : 1, width, height);
        main = Convert(m_main, width, height) ? 1 : 0;
    }
    if (main != 1) {
        m_main.dataSize = 0;
    }
    // The join must come before m_sub.dataSize is read, and before the return, because the worker
    // still uses this object.
    if (worker) {
        JoinThread(worker);
    }
    const bool subProduced = subRan && m_sub.dataSize != 0;
    // One camera's picture is enough for success. A seek without a second picture hands back the
    // first camera's code, so a cancel gets through, whereas a step reports 1 or 0.
    if (seek) {
        return subProduced ? 1 : main;
    }
    return subProduced || main == 1 ? 1 : 0;
}

int CFrameDecoder::StepBothPictures(long long i, BYTE flags) {
    return BothPictures(false, i, flags);
}

int CFrameDecoder::SeekBothPictures(long long i, BYTE flags) {
    return BothPictures(true, i, flags);
}

namespace {

// Width code of the one-camera getters from the fetch's flags: 0 native, 1 640, 3 160.
BYTE CameraWidthCode(BYTE flags) {
    // Bit 0x04 takes part in the comparison: 0x20 gives 3 and 0x40 or 0x60 gives 0, but 0x24 and
    // 0x44 match neither and give 1.
    const BYTE masked = flags & 0x64;
    if (masked == 0x20) {
        return 3;
    }
    return masked == 0x40 || masked == 0x60 ? 0 : 1;
}

} // namespace

// Chooses by codec and number of cameras. Stored JPEG pictures are read without decoding, so flags
// do not affect them, and a codec other than these two gives 0. A one-camera H.264 step is shown
// at native size whatever the flags say.
int CFrameDecoder::GetStepPictures(long long i, BYTE flags) {
    if (m_nCodec == kCodecJpeg) {
        return m_nSubChannels != 0 ? ReadBothJpeg(i) : ReadMainJpeg(i);
    }
    if (m_nCodec != kCodecH264) {
        return 0;
    }
    return m_nSubChannels != 0 ? StepBothPictures(i, flags) : StepMainPicture(i, m_nWidth, m_nHeight);
}

int CFrameDecoder::GetStepCameraPicture(long long i, BYTE flags, BYTE subCamera) {
    return CameraPicture(i, flags, subCamera, false);
}

int CFrameDecoder::GetSeekPictures(long long i, BYTE flags) {
    if (m_nCodec == kCodecJpeg) {
        return m_nSubChannels != 0 ? ReadBothJpeg(i) : ReadMainJpeg(i);
    }
    if (m_nCodec != kCodecH264) {
        return 0;
    }
    if (m_nSubChannels != 0) {
        return SeekBothPictures(i, flags);
    }
    int width = 0;
    int height = 0;
    // Unlike a step, a one-camera seek follows flag 0x01 and gives a width of 640 when it is set.
    CameraSize(false, (flags & 0x01) != 0 ? 1 : 0, width, height);
    return SeekMainPicture(i, width, height);
}

int CFrameDecoder::GetSeekCameraPicture(long long i, BYTE flags, BYTE subCamera) {
    return CameraPicture(i, flags, subCamera, true);
}

// One camera's picture of frame i, decoded by stepping on from the last picture or by seeking
// from the key frame; stored JPEG frames are read as they are.
int CFrameDecoder::CameraPicture(long long i, BYTE flags, BYTE subCamera, bool seek) {
    // For stored JPEG both cameras are read even though one was asked for, so subCamera plays no
    // part here.
    if (m_nCodec == kCodecJpeg) {
        return m_nSubChannels != 0 ? ReadBothJpeg(i) : ReadMainJpeg(i);
    }
    if (m_nCodec != kCodecH264) {
        return 0;
    }
    int width = 0;
    int height = 0;
    CameraSize(subCamera != 0, CameraWidthCode(flags), width, height);
    // Any value other than 0 means the second camera. The fetch passes flags & 0x03, so 1, 2 and 3
    // have the same effect.
    if (subCamera != 0) {
        return seek ? SeekSubPicture(i, width, height) : StepSubPicture(i, width, height);
    }
    return seek ? SeekMainPicture(i, width, height) : StepMainPicture(i, width, height);
}

// For H.264, type picks the form of each camera's picture: 1 gives the first converted and the
// second as JPEG, 2 the reverse, 3 both converted, and other values both as JPEG. Each frame is
// reached by seeking, so an export does not rely on the frame decoded before it. Stored JPEG
// ignores type.
int CFrameDecoder::GetExportFrame(long long i, BYTE type) {
    if (m_nCodec == kCodecJpeg) {
        return ReadBothJpegForExport(i);
    }
    if (m_nCodec != kCodecH264) {
        return 0;
    }
    switch (type) {
    case 1:
        // The main picture whether or not the second camera's decodes: the card may give the one
        // where it could not give the other.
        if ((m_nChannelMask & 0x02) != 0) {
            if (const int result = SeekSubJpeg(i); result == 2 || result == 4) {
                return result;
            }
        }
        return SeekMainPicture(i, m_nWidth, m_nHeight);
    case 2: {
        int result = 1;
        // Here a failure of the first camera ends the call, unlike type 1, where most failures of
        // the second are passed over. Without the first camera in the mask, result stays 1.
        if ((m_nChannelMask & 0x01) != 0) {
            result = SeekMainJpeg(i);
            if (result != 1) {
                return result;
            }
        }
        if ((m_nChannelMask & 0x02) != 0) {
            return SeekSubPicture(i, m_nSubWidth, m_nSubHeight);
        }
        return result;
    }
    case 3:
        return m_nSubChannels != 0 ? SeekBothNativePictures(i) : SeekMainPicture(i, m_nWidth, m_nHeight);
    default:
        return m_nSubChannels != 0 ? SeekBothJpeg(i) : SeekMainJpeg(i);
    }
}

// The bytes go to the caller's buffer and not to m_main.data, yet m_main.dataSize is set to their
// length. A failed read leaves dataSize as it was.
bool CFrameDecoder::ReadMainFrameData(std::span<BYTE> buffer, long long i) {
    if (!ReadStoredFrameData(false, buffer, i)) {
        return false;
    }
    m_main.dataSize = m_pFrameSize.Get(i);
    return true;
}

// Each camera goes through its own stream, primary or secondary, both for selecting the area and
// for reading. The buffer must hold whole sectors, not just the frame's length, or nothing is
// read.
bool CFrameDecoder::ReadStoredFrameData(bool sub, std::span<BYTE> buffer, long long i) {
    if (!Present(sub, i)) {
        return false;
    }
    CameraIndex cam = Cam(sub);
    const DWORD sectors = SectorsFor(cam.size.Get(i));
    const WORD a = GetFrameArea(i);
    const DWORD sector = cam.lba.Get(i, kNone);
    const Via via{sub ? Via::kSecondary : Via::kPrimary};
    // The caller's buffer bounds what is read.
    if (buffer.size() < std::size_t{sectors} * kCardSectorSize || !ValidArea(a) ||
        !SelectVia(via, a, sector)) {
        return false;
    }
    const AreaIdentity id = Identity(a);
    const std::uint64_t position = (std::uint64_t{sector} + 1) * kCardSectorSize;
    return ReadOwnSectors(sub, buffer, position, sectors, id);
}

// Does not locate anything: for an unindexed frame the place passed on is kNone.
bool CFrameDecoder::ReadIndexedBlock(bool sub, long long i, CSensorBlock& block) {
    return ReadCameraBlock(sub, GetFrameArea(i), Cam(sub).lba.Get(i, kNone), block);
}

DWORD CFrameDecoder::FindAudioFrame(long long& i) {
    if (!m_pAudioSize || i < 0 || i >= static_cast<long long>(m_nFrames)) {
        return 0;
    }
    if (m_pAudioSize.Get(i) == kNone) {
        const int start = GetFrameArea(i);
        for (long long k = i; k < static_cast<long long>(m_nFrames); ++k) {
            const int ak = GetFrameArea(k);
            if (ak == kNoArea || ak > start + 2) {
                break;
            }
            bool picture = false;
            if (m_nSubChannels == 0) {
                picture = Present(false, k);
            } else if (IsSubArea(ak)) {
                picture = m_pSubLba.Get(k, kNone) != kNone && m_pSubSize.Get(k) != 0 &&
                          m_pFrameLba.Get(k, kNone) != kNone;
            } else {
                picture = Present(false, k) || Present(true, k);
            }
            if (picture && m_pAudioLba.Get(k, kNone) != kNone && m_pAudioSize.Get(k) != 0) {
                i = k;
                break;
            }
        }
    }
    return m_pAudioSize.Get(i);
}

bool CFrameDecoder::ReadAudioBlock(std::span<BYTE> buffer, long long i) {
    const DWORD length = m_pAudioSize.Get(i);
    if (i < 0 || i >= static_cast<long long>(m_nFrames) || length == kNone || length == 0) {
        return false;
    }
    const WORD a = GetFrameArea(i);
    const DWORD audioSector = m_pAudioLba.Get(i, kNone);
    const DWORD sectors = SectorsFor(length);
    // The sound lies in the sectors just before audioSector. With audioSector 900 and 4 sectors,
    // 896 to 899 are read. A place smaller than the sector count would wrap in the subtraction
    // below, so it is refused.
    if (!ValidArea(a) || audioSector == kNone || audioSector < sectors ||
        buffer.size() < std::size_t{sectors} * kCardSectorSize) {
        return false;
    }
    // The region is looked up by the frame's own block, and by the sound's place if that block is
    // not indexed.
    const DWORD block =
        m_nSubChannels != 0 && IsSubArea(a) ? m_pSubLba.Get(i, kNone) : m_pFrameLba.Get(i, kNone);
    CCardStream& tertiary = m_pReader->GetTertiaryStream();
    // The search works on a local copy, so a failed lookup leaves the stream's region unchanged.
    // Once found, it is stored before the region's file is opened.
    int region = tertiary.region;
    const CQLAreaDat& area = m_pAreas[a];
    const AreaIdentity id = Identity(a);
    if (!m_pReader->FindRegion(area.GetFileName(), block == kNone ? audioSector : block, id.fileId, region)) {
        return false;
    }
    tertiary.region = region;
    if (!m_pReader->OpenRegionFile(tertiary, region)) {
        return false;
    }
    return m_pReader->ReadSectorsTertiary(buffer, std::uint64_t{audioSector - sectors} * kCardSectorSize,
                                          sectors, id.fileId, id.formatId, id.key);
}
