// IBackupSource: the loaded source as the backup dialog sees it: where it is, the card readers'
// lists with their ticks (the ticked entries are what a backup of a selection copies), and the
// whole data set for the backup job, which reads recordings from it. CPlayData implements it.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"
#include "playback/loaded_recordings.h"

class CFileCardData;
class CPlayData;
class CRawCardData;

class IBackupSource : public virtual ILoadedRecordings {
public:
    // Bits of an entry's flag byte: ticked in the file list (logs: joined into continuous
    // playback), and (event entries) matches the trigger filter.
    static constexpr BYTE kEntryMarked = 0x01;
    static constexpr BYTE kEntryFilterMatch = 0x02;

    // The raw-layout content's path when it is not empty, else the file-layout root path.
    virtual CString GetSourcePath() const = 0;
    // The source is the SD card itself (not a folder of copies).
    virtual bool IsSourceCard() const = 0;
    // Raw-layout source kind (1 card, 2 backup images, 3 PC copies; 0 none).
    virtual BYTE GetRawSourceKind() const = 0;
    virtual const CRawCardData& GetRawCard() const = 0;
    virtual const CFileCardData& GetFileCard() const = 0;

    virtual WORD GetLogCount() const = 0;
    virtual CString GetLogEntryCaption(WORD index) const = 0;
    virtual BYTE GetNormalEntryFlags(WORD index) const = 0;
    virtual BYTE GetEventEntryFlags(WORD index) const = 0;
    virtual BYTE GetLogEntryFlags(WORD index) const = 0;

    // The whole data set for the backup job, which reads the recordings and the settings from it
    // on the worker. nullptr from a source without one (a test's stand-in): every writer then
    // fails with nothing written.
    virtual CPlayData* GetBackupJobData() = 0;

protected:
    ~IBackupSource() = default;
};
