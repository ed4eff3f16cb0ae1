// The page engine on Qt WebEngine: off-the-record views (nothing written to disk) whose requests go
// only to the map host; as root the engine runs without its sandbox, which refuses to start there.
#pragma once

#include "platform/web/page_view.h"

PageEngine WebEnginePageEngine();
