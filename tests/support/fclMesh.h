// FCL over world triangles (three vertices of their own each) and the
// program's 4x4 placements, for the tests and benchmarks that compare the
// tree-against-tree test with FCL's first-contact query.
#pragma once

#include <fcl/fcl.h>

#include <memory>
#include <vector>

#include "math/geometry.h"

using FclModel = fcl::BVHModel<fcl::OBBRSSd>;

inline std::shared_ptr<FclModel> ToFcl(const std::vector<Triangle>& triangles) {
    std::vector<fcl::Vector3d> points;
    std::vector<fcl::Triangle> faces;
    for (const Triangle& t : triangles) {
        const size_t first = points.size();
        for (const Vertex& v : t.vertex) {
            points.emplace_back(v.x, v.y, v.z);
        }
        faces.emplace_back(first, first + 1, first + 2);
    }
    auto model = std::make_shared<FclModel>();
    model->beginModel();
    model->addSubModel(points, faces);
    model->endModel();
    return model;
}

inline fcl::Transform3d ToFcl(const float (*m)[4]) {
    fcl::Transform3d t = fcl::Transform3d::Identity();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            t.linear()(r, c) = m[r][c];
        }
        t.translation()(r) = m[r][3];
    }
    return t;
}

inline bool FclCollide(const FclModel& a, const float (*ma)[4], const FclModel& b,
                       const float (*mb)[4]) {
    fcl::CollisionRequestd request(1, false);
    fcl::CollisionResultd result;
    fcl::collide(&a, ToFcl(ma), &b, ToFcl(mb), request, result);
    return result.isCollision();
}
