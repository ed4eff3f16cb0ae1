// CProgressJobSetup: the preparation of a progress-dialog job whose owner is the data set. Each
// set-up operation stores what the job needs into the data set and answers the values the dialog
// shows and runs with (job type, family byte, step count, title and message); the window puts
// them into its CComProgDLG and hands the data set to the job runner as the job's owner.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <span>

class CCardReader;
class CPlayData;
class CSourceInfo;

struct CProgressJobSetup {
    BYTE jobType = 0;
    BYTE family = 0;
    WORD stepCount = 0;
    CString title;
    CString message;

    // Job 1 for a source the user has just chosen: the family comes from the descriptor; a
    // raw-layout source's path, file count, kind and reader, or a file-layout source's path,
    // counts, card flag and channels, go into the data set. Title "リスト読み込み"; message
    // "SDカード解析中・・・" for the card itself, else "バックアップファイル解析中・・・".
    static CProgressJobSetup SetupListReadFromSource(CPlayData& data, const CSourceInfo& source,
                                                     CCardReader& reader);
    // Job 1 that reads the lists of the loaded source again (after the card was written): the
    // reader's layout mode follows the data set's source (4 for the file layout, 0 for another
    // family), and the data set is set up again from its own source path and counts.
    static CProgressJobSetup SetupListReadJob(CPlayData& data, BYTE family, CCardReader& reader);
    // Job 2 (callers change it to 3, 17 or 18): selects entry index of the list of type as the
    // recording to read. Title "データ読み込み", message by the data set's card test.
    static CProgressJobSetup SetupDataReadJob(CPlayData& data, BYTE type, WORD index);
    // Job 26 of the raw-layout family: the acceleration extraction over the continuous recordings
    // of records (list indexes), keeping at most count pieces; a step per recording. Title
    // "データ読み込み", message by the data set's card test.
    static CProgressJobSetup SetupExtractJob(CPlayData& data, std::span<const WORD> records, WORD count);
    // Runs no job: points the data set at a chosen card and reads its settings (raw layout) or
    // detects its model (file layout). False, with only the family and step count in setup, when
    // the source is not the card itself.
    static bool PrepareDataSetFromSource(CPlayData& data, const CSourceInfo& source, CCardReader& reader,
                                         CProgressJobSetup& setup);
};
