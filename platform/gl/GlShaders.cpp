// The GLSL sources of the scene's and the text's programs, in the part that
// GLSL 3.30 and GLSL ES 3.00 share; each is compiled after the dialect's
// prologue (api::kShaderPrologue), which names the version and defines BGRA.

#include <cstdio>

#include "platform/gl/GlContext.h"

namespace platform::gl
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

namespace
{

// How stage 0 combines its arguments, in variant order: what each colour
// operation computes and which arguments it reads.
struct Operation
{
    const char* szColour;
    bool bReadsArg1;
    bool bReadsArg2;
};
constexpr Operation kOperations[7] = {
    {"vColour", false, false},                      // D3DTOP_DISABLE
    {"a1", true, false},                            // D3DTOP_SELECTARG1
    {"a2", false, true},                            // D3DTOP_SELECTARG2
    {"a1 * a2", true, true},                        // D3DTOP_MODULATE, and any other
    {"clamp(2.0 * a1 * a2, 0.0, 1.0)", true, true}, // D3DTOP_MODULATE2X
    {"clamp(4.0 * a1 * a2, 0.0, 1.0)", true, true}, // D3DTOP_MODULATE4X
    {"clamp(a1 + a2, 0.0, 1.0)", true, true},       // D3DTOP_ADD
};

// The colour operations the device honours and the program never sets, so
// D3D8.h does not name them.
constexpr DWORD kTopDisable = 1;
constexpr DWORD kTopSelectArg2 = 3;
constexpr DWORD kTopModulate2x = 5;
constexpr DWORD kTopModulate4x = 6;
constexpr DWORD kTopAdd = 7;

// A colour operation's place in kOperations.
int OperationOf(DWORD dwColourOp)
{
    switch (dwColourOp)
    {
    case kTopDisable:
        return 0;
    case D3DTOP_SELECTARG1:
        return 1;
    case kTopSelectArg2:
        return 2;
    case kTopModulate2x:
        return 4;
    case kTopModulate4x:
        return 5;
    case kTopAdd:
        return 6;
    }
    return 3;
}

// An argument is the texel or, for any other source, the vertex colour.
bool IsTexel(DWORD dwArgument)
{
    return (dwArgument & 15) == D3DTA_TEXTURE;
}

} // namespace

// Variant bits: operation × 8, argument 1 is the texel × 4, argument 2 is the
// texel × 2, a texture is bound × 1; each bit only where the pixels depend on it.
int SceneVariant(const RenderStates& states, bool bHasTexture)
{
    const int iOperation = OperationOf(states.dwColourOp);
    const Operation& operation = kOperations[iOperation];
    const bool bTexel1 = operation.bReadsArg1 && IsTexel(states.dwColourArg1);
    const bool bTexel2 = operation.bReadsArg2 && IsTexel(states.dwColourArg2);
    const bool bTexture = (bTexel1 || bTexel2) && bHasTexture;
    return iOperation * 8 + bTexel1 * 4 + bTexel2 * 2 + bTexture;
}

// Stage 0 as the device's colour operation and arguments define it. A sample
// with no texture bound is plain mid grey, so a face whose image failed to
// load still shows.
void SceneFragmentSource(int iVariant, char* szSource, std::size_t nSize)
{
    const Operation& operation = kOperations[iVariant / 8];
    const bool bTexel1 = (iVariant & 4) != 0;
    const bool bTexel2 = (iVariant & 2) != 0;
    const bool bTexture = (iVariant & 1) != 0;
    std::snprintf(szSource, nSize,
                  "in vec4 vColour;\n"
                  "in vec2 vTexCoord;\n"
                  "uniform sampler2D uTexture;\n"
                  "out vec4 oColour;\n"
                  "void main()\n"
                  "{\n"
                  "    vec4 texel = %s;\n"
                  "    vec4 a1 = %s;\n"
                  "    vec4 a2 = %s;\n"
                  "    vec4 c = %s;\n"
                  "    oColour = vec4(c.rgb, 1.0);\n"
                  "}\n",
                  bTexture ? "texture(uTexture, vTexCoord)" : "vec4(128.0 / 255.0)",
                  bTexel1 ? "texel" : "vColour", bTexel2 ? "texel" : "vColour", operation.szColour);
}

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

} // namespace platform::gl
