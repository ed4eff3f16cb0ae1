// xmllint as the judge of the KML files the tests write.
#pragma once

#include <string>

namespace test_export {

// What `xmllint --noout` prints for the file at path (empty when it is well formed). With text,
// the file is written first.
std::string XmllintErrors(const std::string& path, const std::string& text = {});

} // namespace test_export
