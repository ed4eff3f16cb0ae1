// ILoadedRecordings: the narrow view of the loaded source that a dialog needs to list its
// recordings (the normal and event lists' counts and captions), so that such a dialog depends on
// neither CPlayData nor its header. CPlayData implements it; a dialog's test may pass a small fake.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"

class ILoadedRecordings {
public:
    virtual WORD GetNormalCount() const = 0;
    virtual WORD GetEventCount() const = 0;
    // Column 1 + " [" + column 2 + "]" of an entry; an index outside the list throws CIndexError.
    virtual CString GetNormalEntryCaption(WORD index) const = 0;
    virtual CString GetEventEntryCaption(WORD index) const = 0;

protected:
    ~ILoadedRecordings() = default;
};
