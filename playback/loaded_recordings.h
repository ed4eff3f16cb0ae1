// ILoadedRecordings: the narrow view of the loaded source that a dialog needs to list its
// recordings (the lists' type codes, the normal and event lists' counts and captions), so that
// such a dialog depends on neither CPlayData nor its header. CPlayData implements it; a dialog's test may pass a small fake.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"

class ILoadedRecordings {
public:
    // List kinds (low nibble of a type code).
    static constexpr BYTE kKindExtract = 0;
    static constexpr BYTE kKindNormal = 1;
    static constexpr BYTE kKindEvent = 2;
    static constexpr BYTE kKindLog = 4;
    // Type codes.
    static constexpr BYTE kTypeRawExtract = 0x10;
    static constexpr BYTE kTypeRawNormal = 0x11;
    static constexpr BYTE kTypeRawEvent = 0x12;
    static constexpr BYTE kTypeRawLog = 0x14;
    static constexpr BYTE kTypeFileNormal = 0x21;
    static constexpr BYTE kTypeFileEvent = 0x22;
    static constexpr BYTE kTypeFileLog = 0x24;
    // Recordings whose frames the frame decoder serves, and those of the file-layout reader.
    static constexpr bool IsRawRecording(BYTE type) {
        return type == kTypeRawExtract || type == kTypeRawNormal || type == kTypeRawEvent;
    }
    static constexpr bool IsFileRecording(BYTE type) {
        return type == kTypeFileNormal || type == kTypeFileEvent;
    }

    virtual WORD GetNormalCount() const = 0;
    virtual WORD GetEventCount() const = 0;
    // Column 1 + " [" + column 2 + "]" of an entry; an index outside the list throws CIndexError.
    virtual CString GetNormalEntryCaption(WORD index) const = 0;
    virtual CString GetEventEntryCaption(WORD index) const = 0;

protected:
    ~ILoadedRecordings() = default;
};
