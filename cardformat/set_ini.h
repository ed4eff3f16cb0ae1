// CSetIni: the model of config\set.ini, the settings file of the file-layout recorders: one value
// per setting (named after the file's key), the mask of the camera channels in use and the
// settings of the further channels, with the file's reader and writer, the per-model defaults and
// the conversions from the older settings dialog and to and from a card's format block.
#pragma once

#include "cardformat/format_block.h"
#include "cardformat/format_sub_block.h"
#include "platform/core/cstring.h"
#include "platform/core/status.h"
#include "platform/core/types.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CSetIni {
public:
    // CODEID of a card without an "audio" folder whose files name no model.
    static constexpr std::int32_t kCodeNoAudioCard = static_cast<std::int32_t>(0x80000006);

    // The settings of one further camera channel; element k of the channels belongs to channel
    // k + 2.
    struct ChannelSettings {
        BYTE RECINGMODE = 0;
        WORD PRERECTIME = 0;
        WORD POSTRECTIME = 0;
        WORD PRERECINT = 0;
        WORD POSTRECINT = 0;
        BYTE PREFIELD = 0;
        BYTE POSTFIELD = 0;
        BYTE CAMFUNC = 0;
    };

    // Every value at its default, no further channels.
    CSetIni();

    // Every value back to its default but VERSIONID, LOGFRTIME, LOGFRUNIT, CAMFUNC1 and the card ID
    // text; no further channels.
    void Reset();
    // Sets CODEID and VERSIONID of a file-layout model code (5, 6, 7, 8, 13, 14 or the code of a
    // card without an audio folder); any other code gives CODEID -1 and VERSIONID 0 and false.
    bool SetModelCode(std::int32_t code);
    // Stores the number of further channels; a number above 0 replaces the channels' settings by
    // that many zero elements, 0 leaves them.
    void SetChannelCount(BYTE count);
    BYTE GetChannelCount() const { return furtherChannelCount; }
    std::span<ChannelSettings> GetChannels() { return furtherChannels; }
    std::span<const ChannelSettings> GetChannels() const { return furtherChannels; }
    // The defaults of the model named by CODEID; false, after the values every model shares, for a
    // code without defaults of its own.
    bool ResetToModelDefaults();

    // Reads the set.ini of the config folder of the card or folder rootPath (either separator),
    // then completes CODEID and VERSIONID from what was read and whether the root holds an "audio"
    // folder. A missing or unreadable file leaves the values as they were. Always true.
    bool Read(const std::string& rootPath);
    // The same for the bytes of a set.ini read by other means (the FAT reader of an unmounted
    // card), with whether the card holds an "audio" folder. Always true.
    bool ReadText(std::string_view text, bool hasAudioFolder);
    // Writes the model as a complete set.ini file at filePath (either separator): the keys the
    // model's CODEID carries, CR LF line ends. The file is replaced as a whole, so a failed write
    // leaves the old file. False, with the reason in error, when no file was written.
    bool Write(const std::string& filePath, SysError* error = nullptr) const;
    // The bytes Write puts into the file, for a writer that is no file system of the host (the
    // formatter's FAT writer).
    std::string ToFileText() const;

    // The older card-based settings dialog's words: flag word, password text, sensitivity word,
    // model type 0 to 5 and the common-sensitivity flag. True.
    bool ApplyDialogFlags(DWORD flags, const CString& password, DWORD sensitivityWord, int modelType,
                          bool commonSensitivity);
    // The model of a raw-layout card's format block in its single-channel form. True.
    bool FromFormatBlock(CFormatBlock block);
    // The same with the settings of extraChannels further channels from the block's sub-blocks
    // (one per channel; channels without a sub-block keep zero settings). True.
    bool FromFormatBlockWithChannels(CFormatBlock block, std::span<const CFormatSubBlock> subBlocks,
                                     BYTE extraChannels);
    // A format block with the model's settings, made by the older group's apply operation.
    CFormatBlock ToFormatBlock() const;

    // The values of the file, by key. The pulses per turn are the file's CARPULSETYPE.
    BYTE channelMask = 1;
    BYTE RECINGMODE1 = 2;
    WORD PRERECTIME1 = 15;
    WORD POSTRECTIME1 = 5;
    WORD PRERECINT1 = 15;
    WORD POSTRECINT1 = 15;
    BYTE PREFIELD1 = 4;
    BYTE POSTFIELD1 = 4;
    BYTE ACCSEN = 5;
    BYTE SEN3X = 0;
    BYTE SEN3Y = 0;
    BYTE SEN3Z = 0;
    BYTE RECMOD = 2;
    WORD GPSRECTIME = 24;
    BYTE BEEPRECORD = 1;
    BYTE TRGSET = 130;
    BYTE SDFORMAT = 1;
    BYTE VERSIONID = 0;
    std::int32_t CODEID = -1;
    // The card ID text of a format block; never part of the file.
    CString cardIdText;
    BYTE PRESIZE1 = 0;
    BYTE POSTSIZE1 = 0;
    BYTE ACCSENX = 0;
    BYTE ACCSENY = 0;
    BYTE ACCSENZ = 0;
    BYTE EVENTRECPER = 70;
    BYTE pulsesPerTurn = 0;
    BYTE VIDEOQUALITY = 0;
    BYTE RECAUDIO = 1;
    BYTE PARKMODE = 0;
    BYTE PARKFPS = 15;
    // The plain password, 0 for none; the file holds it in the recorder's encoding.
    WORD PASSWORD = 0;
    WORD RIMGSIZE = 0;
    BYTE NRMRECSM = 0;
    WORD NRMFRTIME = 15;
    BYTE NRMFRUNIT = 1;
    WORD EVTFRATE = 15;
    BYTE CAMBRIGHT = 0;
    WORD RECEXTTIME = 0;
    BYTE PWRBUTT = 0;
    BYTE NRMOWM = 1;
    BYTE EVTOWM = 1;
    BYTE LOGOWM = 1;
    WORD LOGFRTIME = 1;
    BYTE LOGFRUNIT = 1;
    BYTE CAMFUNC1 = 0;
    BYTE AUX = 0;

private:
    // The file's lines as Write writes them, without their line ends.
    std::vector<std::string> FormatLines() const;
    // Steps after the last line: CODEID, the quality of the older size figure, VERSIONID.
    void CompleteModelCode(bool hasAudioFolder);
    // Values of the format block shared by both conversions: before and after the channels.
    void FromFormatBlockTimes(const CFormatBlock& block);
    void FromFormatBlockStreams(const CFormatBlock& block);
    void FromFormatBlockCommon(const CFormatBlock& block);

    BYTE furtherChannelCount = 0;
    std::vector<ChannelSettings> furtherChannels;
};
