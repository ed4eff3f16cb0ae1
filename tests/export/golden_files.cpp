/*
 * Compares the bytes a test made with a stored file and describes the first difference, or
 * replaces that file when the environment asks for it.
 */
#include "tests/export/golden_files.h"
#include "tests/fixtures/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace test_export {

std::string ReadFileBytes(const std::string& path) {
    return fixtures::ReadFileText(path);
}

std::string CompareWithGolden(const std::string& name, const std::string& bytes) {
    const std::string path = std::string(CORVANE_SOURCE_DIR) + "/tests/export/golden/" + name;
    const char* write = std::getenv("CORVANE_WRITE_GOLDEN");
    // Only the exact value "1" writes; the empty result then reads as a match.
    if (write != nullptr && std::string(write) == "1") {
        std::ofstream(path, std::ios::binary) << bytes;
        return std::string();
    }
    const std::string golden = ReadFileBytes(path);
    if (golden == bytes) {
        return std::string();
    }
    // Ends at the shorter length at the latest, which keeps both substr calls in range: "abc"
    // against "abcd" gives 3.
    std::size_t at = 0;
    while (at < golden.size() && at < bytes.size() && golden[at] == bytes[at]) {
        ++at;
    }
    std::ostringstream out;
    out << name << ": " << bytes.size() << " bytes against " << golden.size()
        << " in the reference, first differing at " << at << ":\n  made: " << bytes.substr(at, 80)
        << "\n  kept: " << golden.substr(at, 80);
    return out.str();
}

} // namespace test_export
