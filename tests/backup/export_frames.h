// The frames of a recording as the movie export reads them through a source's reader: each frame's
// data and second part, of either camera, in order; a failed read ends the list with one {0xEE}.
// Tests compare a backup's recordings with their card's by these.
#pragma once

#include "tests/fixtures/byte_pokes.h"

#include <vector>

class CCardReader;
class CQLRecList;

namespace backup_test {

std::vector<fixtures::Bytes> ExportFramesOf(CQLRecList recording, CCardReader& reader);

} // namespace backup_test
