// The records of the logs the user chose in the data set, for the log conversion: the logs ticked
// in the log list of the family a list type code names (the log the data set has selected when
// none is ticked), read through a history sequence of their own or a GPS log reader of their own.
#pragma once

#include "loading/log_track.h"
#include "platform/core/types.h"

#include <memory>

class CPlayData;

// Null when the code names no log list of a loaded source, or no log is chosen.
std::unique_ptr<ILogTrack> MakeLogTrack(CPlayData& data, BYTE listType);
