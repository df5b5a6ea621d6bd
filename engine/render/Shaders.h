/*
 * Holds the GLSL text of four programs: the lit surface pass, the depth pass that fills its shadow
 * map, the sky and the dynamic geometry. The depth and lit programs both use uLightVP and must get
 * the same matrix, or shadows shift away from their casters. Attribute locations agree across the
 * vertex shaders, so the numbers are a contract with the vertex setup. Lit and dynamic surfaces
 * repeat one fog formula, and a change to one copy belongs in the other too.
 */
#pragma once
// GLSL 3.30 sources of the GL backend. Kept cheap: one light, 4-tap shadows, linear fog.
namespace engine::shaders {

// aModel is a mat4 attribute, so it takes locations 4 to 7. Dividing the normal by the squared
// column lengths undoes the scale twice before m applies it once: with x scaled by 2, a normal's x
// becomes 1/4 * 2 = 1/2, as the inverse transpose gives. The 1e-8 floor avoids dividing by zero on
// a flattened axis. With uWorldTile at 3, a point 6 units along gets uv 2; that branch ignores
// uUvST.xy and keeps only the offset.
inline constexpr const char* kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in mat4 aModel;
uniform mat4 uViewProj;
uniform mat4 uLightVP;
uniform vec4 uUvST;
uniform float uShadowNormalOffset;
uniform float uWorldTile;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec4 vLight;
void main() {
    vec4 w = aModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    // Exact for translate-rotate-scale without inverting a matrix per vertex.
    mat3 m = mat3(aModel);
    vec3 s2 = vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2]));
    vNormal = m * (aNormal / max(s2, vec3(1e-8)));
    if (uWorldTile > 0.0) {
        // World-space pattern along the face's main axis: one size on every scaled piece.
        vec3 an = abs(normalize(vNormal));
        vec2 wuv = an.y >= max(an.x, an.z) ? w.xz : (an.x >= an.z ? w.zy : w.xy);
        vUv = wuv / uWorldTile + uUvST.zw;
    } else {
        vUv = aUv * uUvST.xy + uUvST.zw;
    }
    vColor = aColor;
    // Sampling the shadow map a little off the surface keeps curved faces free of acne.
    vLight = uLightVP * vec4(w.xyz + normalize(vNormal) * uShadowNormalOffset, 1.0);
    gl_Position = uViewProj * w;
}
)";

// uLightDir is the way the light travels, hence the minus signs. Points outside the shadow map
// count as lit. The depth bias grows from 0.0005 facing the light to 0.002 edge-on. Shadow dims
// only the direct term: strength 0.6 in full shadow leaves lit at 0.4, and ambient stays. Emission
// is added after lighting, so shade does not touch it. With fog from 10 to 50, a distance of 30
// gives f = 0.5; additive surfaces fade to black instead, since blending in the fog colour would
// brighten what lies behind.
inline constexpr const char* kLitFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec4 vLight;
out vec4 oColor;
uniform sampler2D uTex;
uniform sampler2DShadow uShadow;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform int uUnlit;
uniform int uCutout;
uniform int uAdditive;
uniform float uCutoff;
uniform float uRim;
uniform vec3 uRimColor;
uniform int uUseShadow;
uniform float uShadowStrength;
uniform float uShadowTexel;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbSky;
uniform vec3 uAmbGround;
uniform vec3 uEye;
uniform vec3 uFog;       // start, end, on
uniform vec3 uFogColor;
float Shadow(vec3 n) {
    vec3 p = vLight.xyz / vLight.w * 0.5 + 0.5;
    if (p.z >= 1.0 || p.x <= 0.0 || p.y <= 0.0 || p.x >= 1.0 || p.y >= 1.0) return 1.0;
    float slope = 1.0 - clamp(dot(n, -uLightDir), 0.0, 1.0);
    float bias = 0.0005 + 0.0015 * slope;
    float t = uShadowTexel;
    float s = texture(uShadow, vec3(p.xy + vec2(-0.5, -0.5) * t, p.z - bias));
    s += texture(uShadow, vec3(p.xy + vec2(0.5, -0.5) * t, p.z - bias));
    s += texture(uShadow, vec3(p.xy + vec2(-0.5, 0.5) * t, p.z - bias));
    s += texture(uShadow, vec3(p.xy + vec2(0.5, 0.5) * t, p.z - bias));
    return s * 0.25;
}
void main() {
    vec4 base = uColor * texture(uTex, vUv) * vColor;
    if (uCutout == 1 && base.a < uCutoff) discard;
    vec3 col = base.rgb;
    if (uUnlit == 0) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        float ndl = dot(n, -uLightDir);
        float sh = uUseShadow == 1 ? Shadow(n) : 1.0;
        // Two tones with a soft edge: the cartoon look without a ramp texture.
        float lit = smoothstep(0.0, 0.1, ndl) * (1.0 - uShadowStrength * (1.0 - sh));
        vec3 amb = mix(uAmbGround, uAmbSky, n.y * 0.5 + 0.5);
        col = base.rgb * (amb + uLightColor * lit);
        vec3 v = normalize(uEye - vWorld);
        float rim = pow(1.0 - clamp(dot(n, v), 0.0, 1.0), 3.0);
        col += uRimColor * (rim * uRim * (0.3 + 0.7 * lit));
    }
    col += uEmission;
    if (uFog.z > 0.5) {
        float f = clamp((length(uEye - vWorld) - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
        col = uAdditive == 1 ? col * (1.0 - f) : mix(col, uFogColor, f);
    }
    oColor = vec4(col, base.a);
}
)";

// Reads just locations 0 and 4, so it can draw from the lit pass's vertex layout. The normal
// offset is left out here: the lit vertex shader applies it when it looks the depth up.
inline constexpr const char* kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 4) in mat4 aModel;
uniform mat4 uLightVP;
void main() { gl_Position = uLightVP * (aModel * vec4(aPos, 1.0)); }
)";

// An empty main is enough, because depth comes from the rasterised position.
inline constexpr const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

// One triangle over the whole viewport; the gradient runs by the view ray's height.
inline constexpr const char* kSkyVertex = R"(#version 330 core
out vec2 vNdc;
void main() {
    vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
    vNdc = p;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Subtracting the unprojected near point from the far one leaves the pure view direction, so h is
// the sine of its elevation. Clouds come last and so cover the sun and stars, by 92% at most. The
// amounts added to h before dividing keep the projection finite at the horizon. About 1.4% of the
// star grid's cells pass the 0.986 threshold. Fbm divides by 0.875, the sum of its weights 0.5 +
// 0.25 + 0.125, to return to 0..1. A cloud cover of 0.5 turns noise from 0.5 to 0.8 into rising
// opacity.
inline constexpr const char* kSkyFragment = R"(#version 330 core
in vec2 vNdc;
out vec4 oColor;
uniform mat4 uInvViewProj;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uBottom;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform float uSunSize;
uniform vec4 uClouds;     // cover, stars, offset
uniform vec3 uCloudColor;
float Hash21(vec2 p) {
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}
float ValueNoise(vec2 p) {
    vec2 i = floor(p), f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(Hash21(i), Hash21(i + vec2(1, 0)), f.x), mix(Hash21(i + vec2(0, 1)), Hash21(i + vec2(1, 1)), f.x), f.y);
}
float Fbm(vec2 p) {
    float s = 0.0, a = 0.5;
    for (int i = 0; i < 3; ++i) {
        s += a * ValueNoise(p);
        p = p * 2.03 + vec2(1.7, 9.2);
        a *= 0.5;
    }
    return s / 0.875;
}
void main() {
    vec4 a = uInvViewProj * vec4(vNdc, -1.0, 1.0);
    vec4 b = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 d = normalize(b.xyz / b.w - a.xyz / a.w);
    float h = d.y;
    vec3 col = h > 0.0 ? mix(uHorizon, uTop, pow(clamp(h, 0.0, 1.0), 0.55))
                       : mix(uHorizon, uBottom, smoothstep(0.0, 0.5, -h));
    if (uSunSize > 0.0) {
        float c = dot(d, uSunDir);
        float disc = smoothstep(1.0 - uSunSize * 0.02, 1.0 - uSunSize * 0.015, c);
        float glow = pow(max(c, 0.0), 48.0) * 0.35;
        col += uSunColor * (disc + glow);
    }
    if (uClouds.y > 0.0 && h > 0.0) {
        vec2 g = d.xz / (h + 0.35) * 70.0;
        float star = step(0.986, Hash21(floor(g))) * (1.0 - smoothstep(0.1, 0.45, length(fract(g) - 0.5)));
        col += vec3(star * uClouds.y * smoothstep(0.02, 0.25, h));
    }
    if (uClouds.x > 0.0 && h > -0.02) {
        // A flat cloud deck seen from below: its pattern shrinks towards the horizon.
        vec2 p = d.xz / (max(h, 0.0) + 0.12) * 1.4 + uClouds.zw;
        float n = Fbm(p);
        float cover = smoothstep(1.0 - uClouds.x, 1.15 - uClouds.x * 0.7, n) * smoothstep(-0.02, 0.1, h);
        // Thicker parts a little darker underneath: one noise does for shape and shade.
        vec3 cloud = uCloudColor * mix(1.0, 0.8, smoothstep(0.55, 1.0, n));
        col = mix(col, mix(cloud, uHorizon, smoothstep(0.25, 0.0, h) * 0.6), cover * 0.92);
    }
    oColor = vec4(col, 1.0);
}
)";

// Particles and lines: vertex colours, unlit, faded by fog.
inline constexpr const char* kDynamicVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec2 vUv;
out vec4 vColor;
void main() {
    vWorld = aPos;
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// For round sprites r is 0 in the middle of the quad and 1 at the middle of each side, so the
// corners vanish; at r = 0.775 half the alpha is left. Fog changes colour but not alpha.
inline constexpr const char* kDynamicFragment = R"(#version 330 core
in vec3 vWorld;
in vec2 vUv;
in vec4 vColor;
out vec4 oColor;
uniform int uRound;
uniform int uAdditive;
uniform vec3 uEye;
uniform vec3 uFog;
uniform vec3 uFogColor;
void main() {
    vec4 c = vColor;
    if (uRound == 1) {
        float r = length(vUv - vec2(0.5)) * 2.0;
        c.a *= 1.0 - smoothstep(0.55, 1.0, r);
        if (c.a <= 0.003) discard;
    }
    if (uFog.z > 0.5) {
        float f = clamp((length(uEye - vWorld) - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
        c.rgb = uAdditive == 1 ? c.rgb * (1.0 - f) : mix(c.rgb, uFogColor, f);
    }
    oColor = c;
}
)";

}  // namespace engine::shaders
