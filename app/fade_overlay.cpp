// The fade: a black quad in front of the eye whose opacity follows the fade's own clock.

#include "app/fade_overlay.h"

#include "platform/gl.h"

#include <algorithm>

namespace {

constexpr GLbitfield allAttributeBits = 0x000FFFFF;
constexpr float quadDistance = 2.45f;

// How far the veil's corners reach: at least -1 to 1, widened to the visible extent at the
// quad's distance so the veil covers the whole viewport at any aspect and field of view.
void veilExtent(float* across, float* up) {
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    *across = 1.0f;
    *up = 1.0f;
    if (projection[0] > 0.0f) *across = std::max(1.0f, quadDistance / projection[0]);
    if (projection[5] > 0.0f) *up = std::max(1.0f, quadDistance / projection[5]);
}

}  // namespace

void drawFade(FadeOverlay& fade, float demoTime) {
    if (fade.started == 0) {
        fade.start = demoTime;
        fade.started = 1;
    }
    fade.elapsed = demoTime - fade.start;
    if (fade.elapsed > fade.duration) return;

    glPushAttrib(allAttributeBits);
    glPushMatrix();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glEnable(GL_COLOR_MATERIAL);
    glTranslatef(0.0f, 0.0f, -quadDistance);

    const float ratio = fade.elapsed / fade.duration;
    float alpha;
    if (fade.kind == FadeFromBlack) {
        alpha = 1.0f - ratio;
    } else {
        fade.progress = ratio;
        alpha = ratio;
    }
    glColor4f(0.0f, 0.0f, 0.0f, alpha);

    float across, up;
    veilExtent(&across, &up);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-across, up, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(across, up, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(across, -up, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-across, -up, 0.0f);
    glEnd();

    glPopMatrix();
    glPopAttrib();
}
