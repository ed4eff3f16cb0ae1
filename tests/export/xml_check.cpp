/*
 * Runs xmllint through a shell pipe and reports in text, giving words even to a failed start or a
 * silent nonzero exit.
 */
#include "tests/export/xml_check.h"

#include <array>
#include <cstdio>
#include <fstream>

namespace test_export {

std::string XmllintErrors(const std::string& path, const std::string& text) {
    if (!text.empty()) {
        std::ofstream(path, std::ios::binary) << text;
    }
    const std::string command = "xmllint --noout '" + path + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "xmllint did not start";
    }
    std::string out;
    std::array<char, 256> chunk{};
    while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) {
        out += chunk.data();
    }
    const int status = ::pclose(pipe);
    // The wait status is reported, not the exit code: on Linux an exit of 1 reads as 256.
    if (status != 0 && out.empty()) {
        out = "xmllint failed with status " + std::to_string(status);
    }
    return out;
}

} // namespace test_export
