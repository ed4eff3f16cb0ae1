// ILogSequenceBuilder: what CRawCardData::OpenSelectedLogs asks of the sequence it builds from the
// ticked logs. The continuous-playback sequence of the player implements it; the loading layer
// only hands it the logs and the card volume reader.
#pragma once

#include "platform/core/types.h"
#include "records/ql_log_list.h"

#include <span>

class CCardReader;

class ILogSequenceBuilder {
public:
    virtual ~ILogSequenceBuilder() = default;
    // Sizes the sequence for count indexes over the logs (one segment each), with channels
    // further cameras and the card's pulse values. True.
    virtual bool Init(CCardReader* reader, std::span<const CQLLogList> logs, DWORD count, BYTE channels,
                      BYTE pulseDivisor, BYTE pulseSwitch) = 0;
    // Reads every record of the logs and finds their frames: 1 built, 0 failed, 2 cancelled,
    // 4 aborted, 10 the source was lost.
    virtual BYTE Build(std::span<const CQLLogList> logs, HWND progress) = 0;
};
