// The raw-layout content's open operations: a list entry of the card handed to the frame decoder.
// They belong to CRawCardData (loading/raw_card_data.h) but open a playback engine, so they are
// defined here, where the decoder is known; only the data set calls them.
#include "loading/raw_card_data.h"
#include "playback/frame_decoder.h"
#include "records/rec_settings.h"

#include <optional>

namespace {

// pulses: the card's pulses per turn, which the opening corrects by the recording's own headers
// and blocks; none for the extraction list.
BYTE OpenEntry(const CUnitArray<CQLRecList>& list, WORD index, CCardReader* reader, CFrameDecoder& decoder,
               HWND owner, std::optional<BYTE> pulses) {
    const CQLRecList& entry = list.GetAt(index);
    // The workers of the recording open before go before its areas are replaced.
    decoder.Close();
    decoder.AttachRecording(entry, reader);
    if (pulses) {
        decoder.SetPulseDivisor(*pulses);
    }
    return decoder.OpenRecording(owner);
}

} // namespace

BYTE CRawCardData::OpenNormalRecording(WORD index, CFrameDecoder& decoder, HWND owner) {
    return OpenEntry(m_normalList, index, m_reader, decoder, owner,
                     m_primary.GetRecSettings().GetByte(CRecSettings::kPulsesPerTurn));
}

BYTE CRawCardData::OpenEventRecording(WORD index, CFrameDecoder& decoder, HWND owner) {
    return OpenEntry(m_eventList, index, m_reader, decoder, owner,
                     m_primary.GetRecSettings().GetByte(CRecSettings::kPulsesPerTurn));
}

BYTE CRawCardData::OpenExtractRecording(WORD index, CFrameDecoder& decoder, HWND owner) {
    return OpenEntry(m_extractList, index, m_reader, decoder, owner, std::nullopt);
}
