// The fade overlay on a real GL context: its clock, its opacity read back from the picture, the
// state it leaves, and how much of the viewport its veil covers.

#include "app/fade_overlay.h"
#include "tests/support/gl_test_context.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int width = 160;
constexpr int height = 90;

// The state every frame starts from: 45-degree projection, identity model-view, depth test.
void frameState(int viewportWidth, int viewportHeight) {
    glViewport(0, 0, viewportWidth, viewportHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<float>(viewportWidth) / static_cast<float>(viewportHeight), 0.01f, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_TEXTURE_2D);
}

// A white picture: the whole buffer cleared white, depth at its farthest.
void whitePicture() {
    glClearColor(1, 1, 1, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

int redAt(int x, int y) {
    unsigned char pixel[4];
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return pixel[0];
}

int expectedRed(float alpha) { return static_cast<int>(std::lround(255.0f * (1.0f - alpha))); }

FadeOverlay makeFade(std::int32_t kind) {
    FadeOverlay fade{};
    fade.kind = kind;
    fade.duration = 4.0f;
    return fade;
}

class FadeTest : public testing::Test {
protected:
    GlTestContext context{width, height};
    void SetUp() override { frameState(width, height); }

    // Draws the fade over a white picture and returns the middle pixel's red value.
    int veiledAt(FadeOverlay& fade, float demoTime) {
        whitePicture();
        drawFade(fade, demoTime);
        return redAt(width / 2, height / 2);
    }
};

}  // namespace

TEST_F(FadeTest, OpacityFollowsTheFadesOwnClock) {
    struct Step {
        float time;
        float alpha;      // -1: nothing drawn
        float progress;   // the record's progress after the call
    };
    const struct {
        std::int32_t kind;
        std::vector<Step> steps;
    } fades[] = {
        // From black: opaque at its first call, clear at exactly its duration, then spent.
        {FadeFromBlack, {{0.3f, 1.0f, 0.0f}, {2.3f, 0.5f, 0.0f}, {4.3f, 0.0f, 0.0f}, {4.31f, -1.0f, 0.0f}}},
        // To black, first drawn at 90.02 s: half way two seconds later, opaque at its duration;
        // once spent, progress keeps the last drawn value.
        {FadeToBlack, {{90.02f, 0.0f, 0.0f}, {92.02f, 0.5f, 0.5f}, {93.5f, 0.87f, 0.87f}, {94.03f, -1.0f, 0.87f}}},
        {FadeToBlack, {{10.0f, 0.0f, 0.0f}, {14.0f, 1.0f, 1.0f}, {20.0f, -1.0f, 1.0f}}},
        // Every kind but FadeFromBlack fades to black.
        {42, {{1.0f, 0.0f, 0.0f}, {2.0f, 0.25f, 0.25f}}},
    };
    for (const auto& f : fades) {
        FadeOverlay fade = makeFade(f.kind);
        for (const Step& step : f.steps) {
            const int red = veiledAt(fade, step.time);
            const float ratio = (step.time - f.steps[0].time) / 4.0f;
            if (step.alpha < 0.0f) {
                EXPECT_EQ(red, 255) << "kind " << f.kind << " at " << step.time;
            } else {
                const float alpha = f.kind == FadeFromBlack ? 1.0f - ratio : ratio;
                EXPECT_NEAR(alpha, step.alpha, 0.001f);
                EXPECT_NEAR(red, expectedRed(alpha), 1) << "kind " << f.kind << " at " << step.time;
            }
            EXPECT_NEAR(fade.progress, step.progress, 0.001f) << "kind " << f.kind << " at " << step.time;
            EXPECT_FLOAT_EQ(fade.elapsed, step.time - f.steps[0].time);
            EXPECT_FLOAT_EQ(fade.start, f.steps[0].time);
            EXPECT_EQ(fade.started, 1);
        }
    }
}

TEST_F(FadeTest, EveryStateItTouchesIsAsBefore) {
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glEnable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
    glTexCoord2f(0.7f, 0.8f);
    glTranslatef(1.0f, 2.0f, 3.0f);
    GLfloat modelViewBefore[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelViewBefore);

    FadeOverlay fade = makeFade(FadeToBlack);
    drawFade(fade, 1.0f);
    drawFade(fade, 3.0f);

    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
    GLint value;
    glGetIntegerv(GL_BLEND_SRC, &value);
    EXPECT_EQ(value, GL_ONE);
    glGetIntegerv(GL_BLEND_DST, &value);
    EXPECT_EQ(value, GL_ZERO);
    glGetIntegerv(GL_MATRIX_MODE, &value);
    EXPECT_EQ(value, GL_MODELVIEW);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &value);
    EXPECT_EQ(value, 1);
    GLfloat colour[4], texCoord[4], modelView[16];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 0.1f);
    EXPECT_FLOAT_EQ(colour[3], 0.4f);
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, texCoord);
    EXPECT_FLOAT_EQ(texCoord[0], 0.7f);
    EXPECT_FLOAT_EQ(texCoord[1], 0.8f);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(modelView[i], modelViewBefore[i]);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FadeTest, VeilIsDepthTestedAgainstTheScene) {
    // Two white squares of the scene: one nearer than the veil, one beyond it.
    whitePicture();
    glDisable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    for (float z : {-1.0f, -10.0f}) {
        const float x = z == -1.0f ? -0.3f : 1.2f;  // left half near, right half far
        const float s = 0.1f * -z;
        glVertex3f(x * -z / 3.0f - s, -s, z);
        glVertex3f(x * -z / 3.0f + s, -s, z);
        glVertex3f(x * -z / 3.0f + s, s, z);
        glVertex3f(x * -z / 3.0f - s, s, z);
    }
    glEnd();
    glEnable(GL_TEXTURE_2D);

    FadeOverlay fade = makeFade(FadeFromBlack);
    drawFade(fade, 0.0f);

    GLdouble modelView[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLdouble nearX, nearY, farX, farY, z;
    gluProject(-0.3 / 3.0, 0, -1, modelView, projection, viewport, &nearX, &nearY, &z);
    gluProject(1.2 * 10 / 3.0, 0, -10, modelView, projection, viewport, &farX, &farY, &z);
    EXPECT_EQ(redAt(static_cast<int>(nearX), static_cast<int>(nearY)), 255);  // in front of the veil
    EXPECT_EQ(redAt(static_cast<int>(farX), static_cast<int>(farY)), 0);      // behind it
}

TEST(FadeCoverageTest, VeilCoversTheWholeViewportAtAnyAspect) {
    const struct {
        int width, height;
    } screens[] = {{160, 90}, {160, 120}, {90, 160}, {200, 40}};
    for (const auto& screen : screens) {
        GlTestContext context(screen.width, screen.height);
        frameState(screen.width, screen.height);
        whitePicture();
        FadeOverlay fade = makeFade(FadeFromBlack);
        drawFade(fade, 0.0f);
        std::vector<unsigned char> picture(static_cast<size_t>(screen.width) * screen.height * 4);
        glReadPixels(0, 0, screen.width, screen.height, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
        size_t unveiled = 0;
        for (size_t i = 0; i < picture.size(); i += 4) unveiled += picture[i] != 0;
        EXPECT_EQ(unveiled, 0u) << screen.width << "x" << screen.height;
    }
}
