// Embree over world triangles (three vertices of their own each), for the
// tests and benchmarks that compare the tree's vertical probes with it.
#pragma once

#include <embree3/rtcore.h>

#include <cmath>
#include <vector>

#include "math/geometry.h"

// Embree triangles over the corners, each triangle with three vertices of
// its own; the geometry is committed and ready to attach.
inline RTCGeometry NewEmbreeTriangles(RTCDevice device, const Triangle* triangles, size_t count) {
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    auto* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), count * 3));
    auto* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), count));
    for (size_t i = 0; i < count; ++i) {
        for (int k = 0; k < 3; ++k) {
            vertices[9 * i + 3 * k + 0] = triangles[i].vertex[k].x;
            vertices[9 * i + 3 * k + 1] = triangles[i].vertex[k].y;
            vertices[9 * i + 3 * k + 2] = triangles[i].vertex[k].z;
            indices[3 * i + k] = static_cast<unsigned>(3 * i + k);
        }
    }
    rtcCommitGeometry(geometry);
    return geometry;
}

class EmbreeMesh {
  public:
    explicit EmbreeMesh(const std::vector<Triangle>& world) {
        device = rtcNewDevice("threads=1");
        scene = rtcNewScene(device);
        RTCGeometry geometry = NewEmbreeTriangles(device, world.data(), world.size());
        rtcAttachGeometry(scene, geometry);
        rtcReleaseGeometry(geometry);
        rtcCommitScene(scene);
    }
    ~EmbreeMesh() {
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
    }
    EmbreeMesh(const EmbreeMesh&) = delete;
    EmbreeMesh& operator=(const EmbreeMesh&) = delete;

    // The distance down from origin to the first surface met at least
    // `from` below it; false when there is none.
    bool DistanceDown(Vertex origin, float from, float* distance) const {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        RTCRayHit rh{};
        rh.ray.org_x = origin.x;
        rh.ray.org_y = origin.y;
        rh.ray.org_z = origin.z;
        rh.ray.dir_x = 0.0f;
        rh.ray.dir_y = -1.0f;
        rh.ray.dir_z = 0.0f;
        rh.ray.tnear = from;
        rh.ray.tfar = INFINITY;
        rh.ray.mask = 0xFFFFFFFFu;
        rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(scene, &context, &rh);
        if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) {
            return false;
        }
        *distance = rh.ray.tfar;
        return true;
    }

    // Where the downward line from origin first meets the mesh.
    bool Probe(Vertex origin, Vertex* hit) const {
        float distance;
        if (!DistanceDown(origin, 0.0f, &distance)) {
            return false;
        }
        *hit = {origin.x, origin.y - distance, origin.z};
        return true;
    }

    // The heights of every surface the downward line from origin meets, from
    // the top down; each later search starts just past the previous hit.
    std::vector<float> HeightsBelow(Vertex origin) const {
        std::vector<float> heights;
        float distance = 0.0f;
        while (DistanceDown(origin, heights.empty() ? 0.0f : std::nextafter(distance, INFINITY),
                            &distance)) {
            heights.push_back(origin.y - distance);
        }
        return heights;
    }

  private:
    RTCDevice device;
    RTCScene scene;
};
