// ILoadedSource: the loaded source as the settings, format and data-delete dialogs see it: where
// it is, its model, the card readers behind it (the raw layout's format area and lists, the file
// layout's files and set.ini), the counts and captions of its lists, and the list-read job that
// reads the lists again after the card was written. CPlayData implements it, so that these
// dialogs depend on neither CPlayData nor its header; their tests may pass a stand-in.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"
#include "playback/loaded_recordings.h"

#include <cstdint>

class CCardReader;
class CFileCardData;
class CPlayData;
class CRawCardData;
class IBackupSource;
struct CProgressJobSetup;

class ILoadedSource : public virtual ILoadedRecordings {
public:
    // --- The source and its model ---

    // The raw-layout content's path when it is not empty, else the file-layout root path.
    virtual CString GetSourcePath() const = 0;
    // The source is the SD card itself (not a folder of copies).
    virtual bool IsSourceCard() const = 0;
    // The model number of the card's settings; -1 when none was recognised.
    virtual std::int32_t GetModel() const = 0;

    // --- The card readers ---

    virtual CRawCardData& GetRawCard() = 0;
    virtual const CRawCardData& GetRawCard() const = 0;
    virtual const CFileCardData& GetFileCard() const = 0;
    // Reads a raw-layout card's settings again without its recordings (the model follows the card).
    virtual bool LoadCardFormat(const CString& path, bool isCard) = 0;
    // Detects the file-layout card again; true when a known model was found.
    virtual bool DetectFileCard() = 0;
    // The format id byte and the three pass counters of the raw-layout card's format block.
    virtual bool GetFormatCounters(BYTE& formatId, DWORD& normalCounter, DWORD& eventCounter,
                                   DWORD& logCounter) const = 0;

    // --- The lists and the pictures read from them ---

    // Frees the texts and flags of every list (after their recordings were deleted).
    virtual bool FreeLists() = 0;
    // Drops the pictures of the reference recording once its dialog is closed.
    virtual bool ReleasePictures() = 0;

    // --- Reading the lists again through the progress dialog ---
    // PrepareListReadJob sets the source up for the list-read job of family over reader and
    // answers what the progress dialog shows and runs; the dialog is then given this source as
    // the job's owner (CProgressJobOwner), which sets the window of its progress posts and runs
    // the prepared job on the worker.

    virtual CProgressJobSetup PrepareListReadJob(BYTE family, CCardReader& reader) = 0;
    virtual void SetProgressWindow(HWND window) = 0;
    virtual HWND GetProgressWindow() const = 0;
    virtual int RunJob(BYTE jobType, BYTE family) = 0;

    // --- Hand-overs to what a settings dialog opens ---

    // The same source as the backup dialog sees it, for the backup offered before a write.
    virtual IBackupSource& GetBackupSource() = 0;
    // The whole data set for the person-detection reference picture: its source reads a
    // recording into the data set and decodes its frames, which is the data set's own work.
    // nullptr from a source without one (a test's stand-in): the dialog then has no picture.
    virtual CPlayData* GetReferencePictureData() = 0;

protected:
    ~ILoadedSource() = default;
};
