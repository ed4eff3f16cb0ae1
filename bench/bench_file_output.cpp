// The ZIP step of the file output against a plain copy of the same files, in the same run and from
// the page cache: one recording's work folder (its property file, a 1 MiB sensor index, a 96 MiB
// main-camera movie and a 32 MiB second-camera movie) packed into an archive, movies stored and
// the rest deflated, beside copy_file_range of the four files into one file. Both end with the
// bytes flushed to disk. Reported as bytes per second of the folder's files.
#include "export/zip_ctrl.h"
#include "tests/fixtures/temp_dir.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct WorkFolder {
    fixtures::TempDir dir;
    std::string folder = dir.file("DEV01_20240517090000");
    std::vector<std::string> files;
    std::uint64_t bytes = 0;

    WorkFolder() {
        fs::create_directories(folder);
        std::ofstream(folder + "/DEV01_20240517090000.csv") << "property,value\r\n\"deviceid\",\"DEV01\"\r\n";
        // The sensor index: header sectors, much alike.
        std::ofstream index(folder + "/DEV01_20240517090000.qdx", std::ios::binary);
        for (int i = 0; i < 2048; ++i) {
            std::string sector(512, static_cast<char>(i & 0x0F));
            sector[0] = static_cast<char>(i);
            index << sector;
        }
        index.close();
        fixtures::WriteNoiseFile(folder + "/DEV01_20240517090000_main.avi", 96u << 20, 1);
        fixtures::WriteNoiseFile(folder + "/DEV01_20240517090000_sub.avi", 32u << 20, 2);
        for (const auto& entry : fs::directory_iterator(folder)) {
            files.push_back(entry.path().string());
            bytes += entry.file_size();
        }
    }
};

WorkFolder& Folder() {
    static WorkFolder folder;
    return folder;
}

void BM_ZipStep(benchmark::State& state) {
    WorkFolder& work = Folder();
    const std::string zip = work.folder + ".zip";
    CZipCtrl ctrl;
    for (auto _ : state) {
        fs::remove(zip);
        if (ctrl.ZipFolder(CString::FromUtf8(work.folder), CString::FromUtf8(zip)) != CZipCtrl::kZipDone) {
            state.SkipWithError("the archive was not written");
            break;
        }
        const int fd = ::open(zip.c_str(), O_RDONLY | O_CLOEXEC);
        ::fsync(fd);
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * work.bytes));
}
BENCHMARK(BM_ZipStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainCopyOfTheFolder(benchmark::State& state) {
    WorkFolder& work = Folder();
    const std::string target = work.dir.file("copy.bin");
    for (auto _ : state) {
        const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (const std::string& file : work.files) {
            const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            for (ssize_t n = 1; n > 0;) {
                n = ::copy_file_range(in, nullptr, out, nullptr, 1u << 30, 0);
            }
            ::close(in);
        }
        ::fsync(out);
        ::close(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * work.bytes));
}
BENCHMARK(BM_PlainCopyOfTheFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
