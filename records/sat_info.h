// CSatInfo: one satellite of a GPS satellite table, the 5 bytes satellite number, signal-to-noise
// ratio, elevation and azimuth. The records that carry a table parse and write the four units.
#pragma once

#include "records/unit_types.h"

class CSatInfo {
public:
    static constexpr std::size_t kSize = 5;

    CUnitTypeByte number;
    CUnitTypeByte snr;
    CUnitTypeByte elevation;
    CUnitTypeShort azimuth;
};
