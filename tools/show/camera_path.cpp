/*
 * Models where the show's viewer is and what it looks at. Travel follows the clock except during a
 * pause, when it holds still. The eye drops by dropRate for each unit of travel while the gaze
 * keeps one fixed direction, given by forward, up and right unit vectors. timeSeen inverts the
 * same mapping, from a height back to a time.
 */
#include "tools/show/camera_path.h"

#include <cmath>

namespace {

constexpr float pauseStart = 65.0f;
constexpr float pauseEnd = 70.0f;
constexpr float dropRate = 10.0f;
constexpr float eyeStart = -80.0f;
// Eye to centre of view without sway: (1, 160, 100); the sideways 1 is too small to matter.
constexpr float aheadY = 160.0f;
constexpr float aheadZ = 100.0f;

// The length is about 188.68 and is used to normalise the view vectors.
float aheadLength() { return std::sqrt(aheadY * aheadY + aheadZ * aheadZ); }

// For example, t = 80 gives travel 75, and any t from 65 to 70 gives travel 65.
float travelAt(float t) {
    if (t < pauseStart) return t;
    if (t <= pauseEnd) return pauseStart;
    return t - (pauseEnd - pauseStart);
}

// Screen up and screen right without sway: world up tilted back, and -x.
Vec3 viewUp() { return {0.0f, aheadZ / aheadLength(), -aheadY / aheadLength()}; }

Vec3 viewRight() { return {-1.0f, 0.0f, 0.0f}; }

}  // namespace

float eyeHeight(float t) { return eyeStart - dropRate * travelAt(t); }

Vec3 viewForward() { return {0.0f, aheadY / aheadLength(), aheadZ / aheadLength()}; }

Vec3 viewPoint(float t, float depth, float right, float up) {
    const Vec3 f = viewForward(), u = viewUp(), r = viewRight();
    const Vec3 eye{0.0f, eyeHeight(t), eyePathZ};
    Vec3 p;
    for (int i = 0; i < 3; ++i) p[i] = eye[i] + depth * f[i] + right * r[i] + up * u[i];
    return p;
}

Vec3 facingRotation() {
    // atan2(160, 100) gives a pitch of about 58 degrees. The 180-degree yaw turns the +Z face back
    // towards the eye.
    const float pitch = std::atan2(aheadY, aheadZ) * 180.0f / 3.14159265f;
    return {pitch, 180.0f, 0.0f};
}

float timeSeen(float y, float reach, float elevationDegrees) {
    // Finds the eye height whose sight line at this elevation reaches height y at distance reach,
    // and then undoes the drop to get travel.
    const float eye = y - reach * std::tan(elevationDegrees * 3.14159265f / 180.0f);
    const float travel = (eyeStart - eye) / dropRate;
    if (travel < pauseStart) return travel;
    // A travel exactly at the pause matches the whole pause, so its midpoint is returned.
    if (travel == pauseStart) return (pauseStart + pauseEnd) * 0.5f;
    return travel + (pauseEnd - pauseStart);
}

float timeCentred(float y, float reach) {
    return timeSeen(y, reach, std::atan2(aheadY, aheadZ) * 180.0f / 3.14159265f);
}
