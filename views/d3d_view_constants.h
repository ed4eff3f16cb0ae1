// What the 3D view's sources and the windows that turn its picture share: the angle unit, the
// panorama strip's height, the eye of the wide projection (the 360-degree view of the two-lens
// camera), the VR panorama's starting tilt and the display types of model group 0x3000.
#pragma once

#include "platform/core/types.h"
#include "platform/render/render_math.h"

inline constexpr float kPi = 3.14159265f;

// Height of the panorama strip.
inline constexpr float kPanoramaHeight = 0.2388525f;

inline const Vector3 kWideEye{0, -0.999964f, -0.006303f};
inline const Vector3 kDefaultVrTilt{0, -0.459176f, 0.888276f};

// The fisheye, enlarged flat and panorama types of model group 0x3000 (9, 10 and 15).
inline bool IsPairType(BYTE type) {
    return type == 9 || type == 10 || type == 15;
}
