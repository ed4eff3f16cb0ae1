// Reading back what a test wrote through a raw drive, straight from the image file or device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <ios>
#include <string>

namespace platform_core_test {

// size bytes of the file at path from offset; fewer when the file ends first, so that a short
// file fails a comparison instead of reading as zeros.
inline std::string BytesAt(const std::string& path, std::uint64_t offset, std::size_t size) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::string bytes(size, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

} // namespace platform_core_test
