/*
 * Writes the input out as a sparse volume image and drives CFatVolume over it, first reading and
 * then changing it. The results of the single operations are not compared with anything; a volume
 * that does not open ends the exercise early.
 */
#include "fuzz/input_exercises.h"

#include "fuzz/sparse_image.h"
#include "loading/fat_volume.h"
#include "platform/core/text_file.h"

#include <string>

namespace fuzzing {

namespace {

// Up to 4 GiB: large enough for FAT32 volumes and their loops, small enough that the FAT of any
// volume the image can hold is read in a moment.
constexpr std::uint64_t kMinSectors = 64;
constexpr std::uint64_t kMaxSectors = 1u << 23;

// Walks the tree and reads its files. The depth limit bounds the walk when directories of a
// damaged volume lead back to themselves: the root is depth 0, and directories below depth 2 are
// not entered.
void ListAndRead(CFatVolume& volume, const std::string& folder, int depth) {
    const auto entries = volume.List(folder);
    if (!entries) {
        return;
    }
    for (const FatDirEntry& entry : *entries) {
        const std::string path = folder.empty() ? entry.name : folder + "/" + entry.name;
        if (entry.IsDirectory()) {
            if (depth < 2) {
                ListAndRead(volume, path, depth + 1);
            }
        } else {
            volume.ReadFile(path, kMaxReadFileBytes);
        }
    }
}

} // namespace

void ExerciseFatVolume(std::span<const std::uint8_t> data, const std::string& folder) {
    const std::string image = folder + "/volume.img";
    InputReader input(data);
    WriteSparseImage(image, input, kMinSectors, kMaxSectors);

    CRawDrive drive;
    if (!drive.OpenWritable(image)) {
        return;
    }
    CFatVolume volume;
    // A fixed time keeps the run of one input repeatable.
    volume.SetClock([] { return CTime(2024, 5, 6, 7, 8, 10); });
    if (!volume.Open(drive, 0)) {
        return;
    }
    // Reading comes first, while the volume is still as the input made it.
    ListAndRead(volume, "", 0);
    volume.GetLabel();
    volume.GetFreeClusterCount();

    const std::string setIni = "[SET]\r\nRECINGMODE1=2\r\n";
    const std::span<const BYTE> bytes(reinterpret_cast<const BYTE*>(setIni.data()), setIni.size());
    volume.MakeDirectory("config");
    volume.WriteFile("config/set.ini", bytes);
    volume.WriteFile("config/connectauth.ini", bytes.first(7));
    // Writes the same file again with less content, 5 bytes after 22, to exercise replacing a file
    // by a shorter one.
    volume.WriteFile("config/set.ini", bytes.first(5));
    volume.ReadFile("config/set.ini");
    volume.MakeDirectory("ch1/normal");
    volume.Exists("ch1/normal");
    // Listed anew, since the writes above may have changed the root.
    if (const auto root = volume.List("")) {
        if (!root->empty()) {
            volume.Remove(root->front().name);
        }
    }
    volume.SetLabel("ZORUVIZI1");
    volume.ClearRoot();
    volume.Flush();
}

} // namespace fuzzing
