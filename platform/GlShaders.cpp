// The GLSL sources of the scene's and the text's programs, in the part that
// GLSL 3.30 and GLSL ES 3.00 share; each is compiled after the dialect's
// prologue (api::kShaderPrologue), which names the version and defines BGRA.

#include "platform/GlContext.h"

namespace gl
{

const char* const kSceneVertexSource = R"(layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aTexCoord;
layout(location = 2) in vec4 aColour;
uniform mat4 uWorldViewProjection;
uniform int uLighting;
out vec4 vColour;
out vec2 vTexCoord;
void main()
{
    vec4 p = uWorldViewProjection * vec4(aPosition, 1.0);
    // The device's depth runs from 0 to 1; GL clips z to -w..w.
    p.z = 2.0 * p.z - p.w;
    gl_Position = p;
    // Lit with no lights and no ambient, the vertex colour is black.
    vColour = uLighting != 0 ? vec4(0.0, 0.0, 0.0, 1.0) : BGRA(aColour);
    vTexCoord = aTexCoord;
}
)";

// Stage 0 as the device's colour operation and arguments define it. A sample
// with no texture bound is plain mid grey, so a face whose image failed to
// load still shows.
const char* const kSceneFragmentSource = R"(in vec4 vColour;
in vec2 vTexCoord;
uniform sampler2D uTexture;
uniform int uHasTexture;
uniform ivec3 uStage;
out vec4 oColour;
vec4 Argument(int a, vec4 texel)
{
    return (a & 15) == 2 ? texel : vColour;
}
void main()
{
    vec4 texel = uHasTexture != 0 ? texture(uTexture, vTexCoord) : vec4(128.0 / 255.0);
    vec4 a1 = Argument(uStage.y, texel);
    vec4 a2 = Argument(uStage.z, texel);
    vec4 c;
    if (uStage.x == 1)
        c = vColour;
    else if (uStage.x == 2)
        c = a1;
    else if (uStage.x == 3)
        c = a2;
    else if (uStage.x == 5)
        c = clamp(2.0 * a1 * a2, 0.0, 1.0);
    else if (uStage.x == 6)
        c = clamp(4.0 * a1 * a2, 0.0, 1.0);
    else if (uStage.x == 7)
        c = clamp(a1 + a2, 0.0, 1.0);
    else
        c = a1 * a2;
    oColour = vec4(c.rgb, 1.0);
}
)";

// The colour is flat: every fragment gets the float the vertex holds, with
// no interpolation to round it.
const char* const kTextVertexSource = R"(layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aTexCoord;
layout(location = 2) in vec4 aColour;
uniform vec2 uPixelToClip;
out vec2 vTexCoord;
flat out vec4 vColour;
void main()
{
    gl_Position = vec4(aPosition * uPixelToClip + vec2(-1.0, 1.0), 0.0, 1.0);
    vTexCoord = aTexCoord;
    vColour = aColour;
}
)";

const char* const kTextFragmentSource = R"(in vec2 vTexCoord;
flat in vec4 vColour;
uniform sampler2D uAtlas;
out vec4 oColour;
void main()
{
    oColour = vec4(vColour.rgb, vColour.a * texture(uAtlas, vTexCoord).r);
}
)";

} // namespace gl
