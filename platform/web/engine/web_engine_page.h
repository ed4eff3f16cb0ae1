// The page engine on Qt WebEngine. Pages are based on the program's own scheme, which serves them
// the installed script libraries; their requests go only to that scheme and to the tile host
// (every other request is blocked). The profile is off the record and the GL shader caches are
// off, so the map writes nothing to disk. As root the engine runs without its sandbox, which
// refuses to start there.
#pragma once

#include "platform/web/page_view.h"

PageEngine WebEnginePageEngine();

// Requests the interceptor blocked since the program started (a test looks at them).
int BlockedPageRequests();

// The pages of the engine that are not deleted yet (a test looks at them).
int LivePageCount();
