#include "cairn/vertex_attributes.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace cairn {

namespace {

Vector3 operator+(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 operator-(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 operator*(const Vector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(const Vector3& a) { return std::sqrt(dot(a, a)); }

// The unit vector along `a`, or `fallback` for a vector without length.
Vector3 unit(const Vector3& a, const Vector3& fallback) {
    const float l = length(a);
    return l > 0 && std::isfinite(l) ? a * (1 / l) : fallback;
}

// The angle at corner `a` of triangle a-b-c.
float corner_angle(const Vector3& a, const Vector3& b, const Vector3& c) {
    const Vector3 u = unit(b - a, {}), v = unit(c - a, {});
    return std::acos(std::clamp(dot(u, v), -1.0f, 1.0f));
}

// The triangles around each vertex, as lists in one array.
struct Incidence {
    std::vector<std::uint32_t> start;  // vertex v's triangles are faces[start[v], start[v + 1])
    std::vector<std::uint32_t> faces;
};

Incidence incidence(std::size_t vertices, const std::vector<std::array<std::uint32_t, 3>>& triangles) {
    Incidence out;
    out.start.assign(vertices + 1, 0);
    for (const auto& triangle : triangles)
        for (const std::uint32_t v : triangle) ++out.start[v + 1];
    for (std::size_t v = 0; v < vertices; ++v) out.start[v + 1] += out.start[v];
    out.faces.resize(out.start.back());
    std::vector<std::uint32_t> next(out.start.begin(), out.start.end() - 1);
    for (std::uint32_t f = 0; f < triangles.size(); ++f)
        for (const std::uint32_t v : triangles[f]) out.faces[next[v]++] = f;
    return out;
}

// Groups of vertices at the same position, by the bits of their
// coordinates (0 and -0 apart, which a model's seams do not mix).
std::vector<std::uint32_t> position_groups(const std::vector<Vector3>& positions) {
    struct Key {
        std::uint32_t x, y, z;
        bool operator==(const Key&) const = default;
    };
    struct Hash {
        std::size_t operator()(const Key& k) const {
            return (std::size_t{k.x} * 0x9E3779B1u) ^ (std::size_t{k.y} * 0x85EBCA77u) ^
                   (std::size_t{k.z} * 0xC2B2AE3Du);
        }
    };
    std::unordered_map<Key, std::uint32_t, Hash> ids;
    ids.reserve(positions.size());
    std::vector<std::uint32_t> group(positions.size());
    for (std::size_t v = 0; v < positions.size(); ++v) {
        const Vector3& p = positions[v];
        const Key key{std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(p.y),
                      std::bit_cast<std::uint32_t>(p.z)};
        group[v] = ids.try_emplace(key, static_cast<std::uint32_t>(ids.size())).first->second;
    }
    return group;
}

// Vertices sharing one position beyond this many smooth over their own
// triangles only, so that a degenerate model (thousands of vertices in one
// point) costs no more than a linear pass.
constexpr std::size_t max_smoothed_group = 64;

}  // namespace

std::vector<Vector3> compute_normals(const MeshGeometry& mesh, float smoothing_angle) {
    const std::size_t n = mesh.vertex_count();
    const auto triangles = mesh.triangles();
    const auto& p = mesh.positions;

    // Each triangle's unit normal, and the weight of each of its corners.
    std::vector<Vector3> face_normals(triangles.size());
    std::vector<std::array<float, 3>> corner_weights(triangles.size());
    for (std::size_t f = 0; f < triangles.size(); ++f) {
        const auto [a, b, c] = triangles[f];
        face_normals[f] = unit(cross(p[b] - p[a], p[c] - p[a]), {});
        corner_weights[f] = {corner_angle(p[a], p[b], p[c]), corner_angle(p[b], p[c], p[a]),
                             corner_angle(p[c], p[a], p[b])};
    }
    const Incidence around = incidence(n, triangles);
    const auto weight_at = [&](std::uint32_t f, std::uint32_t v) {
        const auto& t = triangles[f];
        return corner_weights[f][t[0] == v ? 0 : t[1] == v ? 1 : 2];
    };

    // Every vertex's own normal, from its own triangles.
    std::vector<Vector3> own(n);
    for (std::uint32_t v = 0; v < n; ++v) {
        Vector3 sum;
        for (std::uint32_t i = around.start[v]; i < around.start[v + 1]; ++i) {
            const std::uint32_t f = around.faces[i];
            sum = sum + face_normals[f] * weight_at(f, v);
        }
        own[v] = unit(sum, {0, 1, 0});
    }

    // The vertices of each position group, as lists in one array.
    const std::vector<std::uint32_t> group = position_groups(p);
    const std::size_t groups = group.empty() ? 0 : *std::ranges::max_element(group) + 1;
    std::vector<std::uint32_t> group_start(groups + 1, 0), members(n);
    for (const std::uint32_t g : group) ++group_start[g + 1];
    for (std::size_t g = 0; g < groups; ++g) group_start[g + 1] += group_start[g];
    {
        std::vector<std::uint32_t> next(group_start.begin(), group_start.end() - 1);
        for (std::uint32_t v = 0; v < n; ++v) members[next[group[v]]++] = v;
    }

    const float threshold = std::cos(smoothing_angle * std::numbers::pi_v<float> / 180);
    std::vector<Vector3> normals(n);
    for (std::uint32_t v = 0; v < n; ++v) {
        const std::uint32_t g = group[v];
        const std::size_t size = group_start[g + 1] - group_start[g];
        if (size == 1 || size > max_smoothed_group || around.start[v] == around.start[v + 1]) {
            normals[v] = own[v];
            continue;
        }
        Vector3 sum;
        for (std::uint32_t m = group_start[g]; m < group_start[g + 1]; ++m) {
            const std::uint32_t u = members[m];
            for (std::uint32_t i = around.start[u]; i < around.start[u + 1]; ++i) {
                const std::uint32_t f = around.faces[i];
                if (u == v || dot(face_normals[f], own[v]) >= threshold) sum = sum + face_normals[f] * weight_at(f, u);
            }
        }
        normals[v] = unit(sum, own[v]);
    }
    return normals;
}

std::vector<Vector4> compute_tangents(const MeshGeometry& mesh, const std::vector<Vector3>& normals,
                                      const std::vector<Vector2>& uvs) {
    const std::size_t n = mesh.vertex_count();
    std::vector<Vector3> u_directions(n), v_directions(n);
    if (uvs.size() == n) {
        const auto& p = mesh.positions;
        for (const auto& [a, b, c] : mesh.triangles()) {
            const Vector3 e1 = p[b] - p[a], e2 = p[c] - p[a];
            const float s1 = uvs[b].x - uvs[a].x, s2 = uvs[c].x - uvs[a].x;
            const float t1 = uvs[b].y - uvs[a].y, t2 = uvs[c].y - uvs[a].y;
            const float area = s1 * t2 - s2 * t1;
            if (area == 0 || !std::isfinite(area)) continue;
            const float r = 1 / area;
            const Vector3 u = (e1 * t2 - e2 * t1) * r;
            const Vector3 v = (e2 * s1 - e1 * s2) * r;
            for (const std::uint32_t corner : {a, b, c}) {
                u_directions[corner] = u_directions[corner] + u;
                v_directions[corner] = v_directions[corner] + v;
            }
        }
    }
    std::vector<Vector4> tangents(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vector3 normal = i < normals.size() ? unit(normals[i], {0, 1, 0}) : Vector3{0, 1, 0};
        // Any direction square to the normal, for a vertex without one from
        // its UVs: the axis least along the normal, made square to it.
        const Vector3 axis = std::abs(normal.x) < 0.9f ? Vector3{1, 0, 0} : Vector3{0, 0, 1};
        const Vector3 square = unit(axis - normal * dot(normal, axis), {1, 0, 0});
        const Vector3 u = u_directions[i];
        const Vector3 t = unit(u - normal * dot(normal, u), square);
        const float w = dot(cross(normal, t), v_directions[i]) < 0 ? -1.0f : 1.0f;
        tangents[i] = {t.x, t.y, t.z, w};
    }
    return tangents;
}

}  // namespace cairn
