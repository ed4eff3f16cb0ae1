// Committed reference files of the export tests (tests/export/golden/). With CORVANE_WRITE_GOLDEN=1
// in the environment a test writes the file it made as the new reference instead of comparing,
// for a developer to read and commit.
#pragma once

#include <string>

namespace test_export {

// Empty when the bytes equal the reference file name, else where they first differ.
std::string CompareWithGolden(const std::string& name, const std::string& bytes);

std::string ReadFileBytes(const std::string& path);

} // namespace test_export
