/*
 * Walks one recording with repeated ReadFrameForExport calls and, whenever a step flags a frame,
 * joins that frame's data and second part into one byte string. The export frame only holds spans
 * over local vectors that every step reuses, so the bytes are copied out before the next read.
 */
#include "tests/backup/export_frames.h"

#include "loading/card_reader.h"
#include "platform/core/types.h"
#include "records/frame_export.h"
#include "records/ql_rec_list.h"

#include <array>
#include <span>

namespace backup_test {

std::vector<fixtures::Bytes> ExportFramesOf(CQLRecList recording, CCardReader& reader) {
    using fixtures::Bytes;
    std::vector<BYTE> log(64 * 512);
    std::array<std::vector<BYTE>, 2> frame{std::vector<BYTE>(1u << 20), std::vector<BYTE>(1u << 20)};
    std::array<std::vector<BYTE>, 2> second{std::vector<BYTE>(1u << 18), std::vector<BYTE>(1u << 18)};
    CExportFrame out;
    out.sectorLog = log;
    out.frameData = {std::span<BYTE>(frame[0]), std::span<BYTE>(frame[1])};
    out.secondPart = {std::span<BYTE>(second[0]), std::span<BYTE>(second[1])};
    DWORD sector = recording.GetAreas()[0].GetFirstSector();
    DWORD area = 0;
    std::vector<Bytes> frames;
    // Nothing here advances area except the read call, so the 10000-step cap ends the loop if area
    // never reaches the area count.
    for (int step = 0; step < 10000 && area < static_cast<DWORD>(recording.GetAreaCount()); ++step) {
        out.sectorLogCount = 0;
        if (recording.ReadFrameForExport(reader, sector, area, out) != 1) {
            frames.push_back(Bytes{0xEE}); // a failed read
            break;
        }
        if (out.frameFlag == 1) {
            const int type = out.chunkType == 0 ? 0 : 1;
            Bytes chunk(frame[type].begin(), frame[type].begin() + out.frameSize[type]);
            chunk.insert(chunk.end(), second[type].begin(), second[type].begin() + out.secondSize[type]);
            frames.push_back(std::move(chunk));
        }
    }
    return frames;
}

} // namespace backup_test
